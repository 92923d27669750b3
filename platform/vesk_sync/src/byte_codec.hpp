/*
 * Encoders append to a byte vector; decoders wrap a body in a Reader, whose cursor advances only
 * on a read that fits and whose failure is sticky, so a chain of reads can be checked once through
 * ok() or done() at the end.
 */
#pragma once
// Big-endian integers and bounds-checked reading for the wire format.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk_sync::wire {

// Most significant byte first: 0x01020304 is written as 01 02 03 04.
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void put_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// No bounds check: four bytes must be readable at p, as u32 makes sure.
inline std::uint32_t get_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// Reads from a span; every read past the end fails, and once failed the reader stays failed.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool u8(std::uint8_t& out) {
    if (!ok_ || left() < 1) return fail();
    out = bytes_[at_++];
    return true;
  }
  bool u32(std::uint32_t& out) {
    if (!ok_ || left() < 4) return fail();
    out = get_u32(bytes_.data() + at_);
    at_ += 4;
    return true;
  }
  bool take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (!ok_ || left() < n) return fail();
    // The span views the reader's bytes and is valid only while they are.
    out = bytes_.subspan(at_, n);
    at_ += n;
    return true;
  }
  template <std::size_t N>
  bool fixed(std::array<std::uint8_t, N>& out) {
    std::span<const std::uint8_t> s;
    if (!take(N, s)) return false;
    std::copy(s.begin(), s.end(), out.begin());
    return true;
  }
  // Cannot fail; afterwards left() is 0, and done() is true unless an earlier read failed.
  std::span<const std::uint8_t> rest() {
    auto out = bytes_.subspan(at_);
    at_ = bytes_.size();
    return out;
  }
  std::size_t left() const { return bytes_.size() - at_; }
  bool ok() const { return ok_; }
  bool done() const { return ok_ && at_ == bytes_.size(); }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace vesk_sync::wire
