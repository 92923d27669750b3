#pragma once
// A Bloom filter of change hashes: what a copy tells a peer it has, in 10 bits per change.
//
// A hash is already uniform, so the probes come from it directly (double hashing over its
// first two 64-bit words). About 1 in 100 hashes it does not hold answers "maybe"; the sync
// protocol recovers such a change through the heads exchanged afterwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "crdt/types.hpp"

namespace vesk_sync {

class HashBloom {
 public:
  static constexpr std::uint8_t kProbes = 7;
  static constexpr std::uint32_t kBitsPerEntry = 10;
  static constexpr std::uint8_t kMaxProbes = 32;

  // Holds nothing.
  HashBloom() = default;
  // Sized for `entries` hashes.
  explicit HashBloom(std::size_t entries);
  // As received: none when the sizes do not fit together (bits and bytes, probes 1 to 32, or
  // bits without probes).
  static std::optional<HashBloom> from_parts(std::uint32_t bits, std::uint8_t probes,
                                             std::vector<std::uint8_t> bytes);

  void add(const crdt::ChangeHash& hash);
  // False only for a hash that was never added.
  bool maybe_has(const crdt::ChangeHash& hash) const;

  std::uint32_t bits() const { return bits_; }
  std::uint8_t probes() const { return probes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::uint32_t bits_ = 0;
  std::uint8_t probes_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace vesk_sync
