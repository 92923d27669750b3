#pragma once
// The bytes of many short strings, one after the other in large blocks: a string costs its bytes
// and the eight of its place, instead of a string object and a heap block of its own.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace vesk_ui::search_detail {

// Where a stretch of bytes starts; its length is kept by whoever keeps the place.
struct ArenaPlace {
  std::uint32_t block = 0;
  std::uint32_t offset = 0;
};

class ByteArena {
 public:
  // Copies the pieces one after the other and answers where the first begins.
  ArenaPlace append(std::initializer_list<std::string_view> pieces);
  std::string_view view(ArenaPlace at, std::size_t length) const {
    return {blocks_[at.block].bytes.get() + at.offset, length};
  }
  std::size_t capacity_bytes() const { return capacity_; }
  std::size_t used_bytes() const { return used_; }

 private:
  static constexpr std::size_t kFirstBlockBytes = std::size_t{1} << 10;
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;

  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };

  std::vector<Block> blocks_;
  std::size_t filling_ = 0;  // the normal block small strings go to
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

}  // namespace vesk_ui::search_detail
