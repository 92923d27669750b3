#include "flat_index.hpp"

#include <utility>

namespace vesk_ui::search_detail {

void FlatIndex::place(std::uint32_t tag, std::uint32_t value) {
  for (std::size_t i = home(tag);; i = (i + 1) & mask()) {
    Bucket& b = buckets_[i];
    if (b.value == kEmpty) {
      b = {tag, value};
      return;
    }
  }
}

void FlatIndex::rebuild(std::size_t bucket_count) {
  std::vector<Bucket> old = std::exchange(buckets_, std::vector<Bucket>(bucket_count));
  bits_ = 0;
  while ((std::size_t{1} << bits_) < bucket_count) ++bits_;
  used_ = live_;
  for (const Bucket& b : old) {
    if (b.value != kEmpty && b.value != kRemoved) place(b.tag, b.value);
  }
}

void FlatIndex::insert(std::uint64_t hash, std::uint32_t value) {
  // At most three quarters of the buckets in use, removed ones counted, so probes stay short.
  if (buckets_.empty()) {
    rebuild(16);
  } else if ((used_ + 1) * 4 > buckets_.size() * 3) {
    rebuild((live_ + 1) * 2 > buckets_.size() ? buckets_.size() * 2 : buckets_.size());
  }
  std::uint32_t tag = fold(hash);
  // A removed bucket on the way is taken again.
  for (std::size_t i = home(tag);; i = (i + 1) & mask()) {
    Bucket& b = buckets_[i];
    if (b.value == kEmpty || b.value == kRemoved) {
      if (b.value == kEmpty) ++used_;
      b = {tag, value};
      ++live_;
      return;
    }
  }
}

}  // namespace vesk_ui::search_detail
