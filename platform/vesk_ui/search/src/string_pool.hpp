#pragma once
// Texts that many entries share (group labels, subtitles of one conversation, action names),
// kept once and named by a number.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "byte_arena.hpp"
#include "flat_index.hpp"

namespace vesk_ui::search_detail {

class StringPool {
 public:
  // The number of the text, added on first sight.
  std::uint32_t intern(std::string_view text);
  // The number of the text when it has been added.
  std::optional<std::uint32_t> find(std::string_view text) const;
  std::string_view at(std::uint32_t id) const {
    return bytes_.view(places_[id].at, places_[id].length);
  }
  std::size_t capacity_bytes() const {
    return bytes_.capacity_bytes() + places_.capacity() * sizeof(Place) + index_.capacity_bytes();
  }

 private:
  struct Place {
    ArenaPlace at;
    std::uint32_t length = 0;
  };

  ByteArena bytes_;
  std::vector<Place> places_;
  FlatIndex index_;
};

}  // namespace vesk_ui::search_detail
