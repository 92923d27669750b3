#include "byte_arena.hpp"

#include <algorithm>
#include <cstring>

namespace vesk_ui::search_detail {

ArenaPlace ByteArena::append(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (std::string_view piece : pieces) length += piece.size();
  std::size_t index = filling_;
  if (length > kBlockBytes / 16) {
    // A large string gets a block of its own, so that it never leaves a large tail unused, and
    // the normal block keeps being filled.
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(length), length, 0});
    capacity_ += length;
    index = blocks_.size() - 1;
  } else if (blocks_.empty() || blocks_[filling_].size - blocks_[filling_].used < length) {
    // Blocks start small and double, so a catalog of a few entries stays a few kilobytes.
    std::size_t size =
        blocks_.empty() ? kFirstBlockBytes : std::min(blocks_[filling_].size * 2, kBlockBytes);
    size = std::max(size, length);
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
    capacity_ += size;
    filling_ = blocks_.size() - 1;
    index = filling_;
  }
  Block& block = blocks_[index];
  ArenaPlace at{static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(block.used)};
  for (std::string_view piece : pieces) {
    if (!piece.empty()) std::memcpy(block.bytes.get() + block.used, piece.data(), piece.size());
    block.used += piece.size();
  }
  used_ += length;
  return at;
}

}  // namespace vesk_ui::search_detail
