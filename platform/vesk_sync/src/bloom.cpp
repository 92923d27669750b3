/*
 * A Bloom filter over change hashes: each hash sets probes_ bits chosen by double hashing from its
 * first sixteen bytes, so maybe_has never misses an added hash but may answer yes for one never
 * added. A filter of zero bits holds nothing and answers no to every hash.
 */
#include "vesk_sync/bloom.hpp"

#include <cstring>
#include <limits>

namespace vesk_sync {
namespace {

struct Probe {
  std::uint64_t first;
  std::uint64_t step;
};

Probe probe_of(const crdt::ChangeHash& hash) {
  Probe p{};
  std::memcpy(&p.first, hash.bytes.data(), sizeof p.first);
  std::memcpy(&p.step, hash.bytes.data() + 8, sizeof p.step);
  p.step |= 1;  // never a step of 0, which would probe one bit k times
  return p;
}

}  // namespace

HashBloom::HashBloom(std::size_t entries) {
  if (entries == 0) return;
  const std::uint64_t wanted = std::uint64_t{kBitsPerEntry} * entries;
  const std::uint64_t capped =
      std::min<std::uint64_t>(wanted, std::uint64_t{1} << 28);  // 32 MiB: well inside a frame
  // Rounded up to whole bytes: a wanted 1001 bits gives 1008.
  bits_ = static_cast<std::uint32_t>((capped + 7) / 8 * 8);
  probes_ = kProbes;
  bytes_.assign(bits_ / 8, 0);
}

std::optional<HashBloom> HashBloom::from_parts(std::uint32_t bits, std::uint8_t probes,
                                               std::vector<std::uint8_t> bytes) {
  if (bytes.size() != (std::uint64_t{bits} + 7) / 8) return std::nullopt;
  // A peer's filter may have any bit count; zero bits needs zero probes, otherwise 1 to
  // kMaxProbes, and the bytes must number exactly ceil(bits/8), so 12 bits take 2 bytes.
  if (bits == 0 ? probes != 0 : (probes == 0 || probes > kMaxProbes)) return std::nullopt;
  HashBloom bloom;
  bloom.bits_ = bits;
  bloom.probes_ = probes;
  bloom.bytes_ = std::move(bytes);
  return bloom;
}

void HashBloom::add(const crdt::ChangeHash& hash) {
  if (bits_ == 0) return;
  Probe p = probe_of(hash);
  for (std::uint8_t i = 0; i < probes_; ++i) {
    // Probe i is bit (first + i * step) mod bits, the product wrapping at 64 bits.
    std::uint64_t bit = (p.first + i * p.step) % bits_;
    bytes_[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
}

bool HashBloom::maybe_has(const crdt::ChangeHash& hash) const {
  if (bits_ == 0) return false;
  Probe p = probe_of(hash);
  for (std::uint8_t i = 0; i < probes_; ++i) {
    std::uint64_t bit = (p.first + i * p.step) % bits_;
    if ((bytes_[bit / 8] & (1u << (bit % 8))) == 0) return false;
  }
  return true;
}

}  // namespace vesk_sync
