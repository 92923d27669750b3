#pragma once
// An open-addressing table from a 64-bit hash to a 32-bit number (an entry slot, a word id).
// The keys themselves live with the caller, which says whether a candidate is the one sought:
// eight bytes a key, where a node-based map with string keys would take sixty and more.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk_ui::search_detail {

class FlatIndex {
 public:
  std::size_t size() const { return live_; }
  std::size_t capacity_bytes() const { return buckets_.capacity() * sizeof(Bucket); }

  // The number whose key `is_key(number)` confirms, among those filed under `hash`.
  template <class IsKey>
  std::optional<std::uint32_t> find(std::uint64_t hash, IsKey&& is_key) const {
    if (buckets_.empty()) return std::nullopt;
    std::uint32_t tag = fold(hash);
    for (std::size_t i = home(tag);; i = (i + 1) & mask()) {
      const Bucket& b = buckets_[i];
      if (b.value == kEmpty) return std::nullopt;
      if (b.value != kRemoved && b.tag == tag && is_key(b.value)) return b.value;
    }
  }

  // Files a number whose key is not in the table yet.
  void insert(std::uint64_t hash, std::uint32_t value);

  template <class IsKey>
  bool erase(std::uint64_t hash, IsKey&& is_key) {
    if (buckets_.empty()) return false;
    std::uint32_t tag = fold(hash);
    for (std::size_t i = home(tag);; i = (i + 1) & mask()) {
      Bucket& b = buckets_[i];
      if (b.value == kEmpty) return false;
      if (b.value != kRemoved && b.tag == tag && is_key(b.value)) {
        b.value = kRemoved;
        --live_;
        return true;
      }
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kRemoved = 0xFFFFFFFEu;

  struct Bucket {
    std::uint32_t tag = 0;  // 32 bits of the key's hash
    std::uint32_t value = kEmpty;
  };

  static std::uint32_t fold(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
  }
  std::size_t mask() const { return buckets_.size() - 1; }
  // Multiplicative spreading: the low bits of an FNV-1a hash alone repeat too often.
  std::size_t home(std::uint32_t tag) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(tag) * 0x9E3779B97F4A7C15ULL) >>
                                    (64 - bits_));
  }
  void rebuild(std::size_t bucket_count);
  void place(std::uint32_t tag, std::uint32_t value);

  std::vector<Bucket> buckets_;
  int bits_ = 0;
  std::size_t live_ = 0;
  std::size_t used_ = 0;  // live and removed
};

}  // namespace vesk_ui::search_detail
