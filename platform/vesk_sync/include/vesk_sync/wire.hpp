#pragma once
// The messages copies of a document exchange, and their bytes.
//
// Every message is one frame: a 32-bit big-endian length, then that many bytes: a type byte and
// the body. A length of 0 or over kMaxFrameBytes is refused, and so is a body that does not
// decode exactly (wrong sizes, trailing bytes, a change whose checksum fails); the connection
// that sent it is closed. Counts and lengths inside bodies are 32-bit big-endian too; a hash is
// its 32 bytes.
//
//   1 Hello     version (1) | heads | bloom: bit count (u32), probe count (u8), the bits
//   2 Changes   flags (bit 0: the reply to the peer's Hello, bit 1: zstd-compressed after the
//               flags, behind its uncompressed size as u32) | count | { length | change bytes }
//   3 Heads     heads
//   4 Need      hashes of changes asked for
//   5 BlobWant  blob id (32 bytes)
//   6 Blob      blob id | the blob's bytes (the rest of the frame)
//   7 BlobNone  blob id: not here
//   8 Join      invitation secret (16 bytes) | length | the joiner's address as JSON
//   9 Welcome   (empty)

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "crdt/change.hpp"
#include "crdt/types.hpp"
#include "vesk_sync/bloom.hpp"

namespace vesk_sync::wire {

using Bytes = std::vector<std::uint8_t>;
using Hash = crdt::ChangeHash;
// A frame ready to be written, shared by every connection it goes to.
using SharedFrame = std::shared_ptr<const Bytes>;

inline constexpr std::uint32_t kMaxFrameBytes = 64u << 20;
inline constexpr std::size_t kPrefixBytes = 4;
inline constexpr std::uint8_t kVersion = 1;
// Outgoing change sets are cut into frames of about this many bytes of changes, so that the
// receiving main thread applies them in small steps.
inline constexpr std::size_t kChangesPerFrameBytes = 256u << 10;

using BlobKey = std::array<std::uint8_t, 32>;
using Secret = std::array<std::uint8_t, 16>;

struct Hello {
  std::vector<Hash> heads;
  HashBloom have;
};
struct Changes {
  bool reply = false;
  std::vector<crdt::Change> changes;
};
struct Heads {
  std::vector<Hash> heads;
};
struct Need {
  std::vector<Hash> hashes;
};
struct BlobWant {
  BlobKey id{};
};
struct Blob {
  BlobKey id{};
  Bytes data;
};
struct BlobNone {
  BlobKey id{};
};
struct Join {
  Secret secret{};
  std::string address_json;
};
struct Welcome {};

using Message = std::variant<Hello, Changes, Heads, Need, BlobWant, Blob, BlobNone, Join, Welcome>;

// The whole frame, length prefix included.
Bytes encode(const Message& message);
// Changes cut into frames of about kChangesPerFrameBytes each (a larger change gets a frame of
// its own); the reply flag goes on the last one. An empty set gives one empty frame when it is
// a reply, none otherwise. A change too large for any frame is left out and counted in
// `too_large`.
std::vector<SharedFrame> encode_changes(std::span<const crdt::Change> changes, bool reply,
                                        std::size_t* too_large = nullptr);

// The body length a prefix announces; none when it is 0 or over the limit.
std::optional<std::uint32_t> body_length(std::span<const std::uint8_t, kPrefixBytes> prefix);
// A body (type byte and what follows); none, with the reason in `error`, when it is malformed.
std::optional<Message> decode(std::span<const std::uint8_t> body, std::string& error);

// Blob ids as the blob store writes them (64 hex digits) and as frames carry them.
std::optional<BlobKey> blob_key(std::string_view hex_id);
std::string blob_hex(const BlobKey& key);

}  // namespace vesk_sync::wire
