// SHA-256 and zstd, the two external codecs the file format uses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "crdt/types.hpp"

struct ZSTD_CCtx_s;

namespace crdt::detail {

ChangeHash sha256(std::span<const std::uint8_t> bytes);
// Of the parts one after the other.
ChangeHash sha256(std::span<const std::span<const std::uint8_t>> parts);

// Appends the compressed form of `bytes` to `out`.
void zstd_compress(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

// The same, block after block, with one zstd context: making a context per block costs more
// than compressing a small block. A copy has a context of its own.
class Compressor {
 public:
  Compressor();
  ~Compressor();
  Compressor(const Compressor&) : Compressor() {}
  Compressor& operator=(const Compressor&) { return *this; }
  Compressor(Compressor&&) noexcept;
  Compressor& operator=(Compressor&&) noexcept;
  void compress(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

 private:
  struct Free {
    void operator()(ZSTD_CCtx_s* ctx) const;
  };
  std::unique_ptr<ZSTD_CCtx_s, Free> ctx_;
};
// None unless `bytes` is one zstd frame of exactly `expected_size` bytes.
std::optional<std::vector<std::uint8_t>> zstd_decompress(std::span<const std::uint8_t> bytes,
                                                         std::size_t expected_size);

}  // namespace crdt::detail
