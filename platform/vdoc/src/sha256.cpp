/*
 * Computes the SHA-256 digest of a byte span with nettle in one init, update and digest pass, and
 * returns it as text from text_bytes::lower_hex.
 */
#include "sha256.hpp"

#include <nettle/sha2.h>

#include <array>

#include <text_bytes/hex.hpp>

namespace vdoc::blobstore {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return text_bytes::lower_hex(digest);
}

}  // namespace vdoc::blobstore
