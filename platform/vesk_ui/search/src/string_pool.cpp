/*
 * Keeps each distinct text once in a byte arena, numbered in the order first added, and finds it
 * again through a hash index.
 */
#include "string_pool.hpp"

#include "vesk_ui/fnv.hpp"

namespace vesk_ui::search_detail {

std::optional<std::uint32_t> StringPool::find(std::string_view text) const {
  // Equal hashes alone prove nothing, so each candidate id is checked by comparing its stored
  // bytes with the text.
  return index_.find(fnv1a64(text), [&](std::uint32_t id) { return at(id) == text; });
}

std::uint32_t StringPool::intern(std::string_view text) {
  if (auto id = find(text)) return *id;
  // Ids are dense: the next id is the count of texts so far, so at(id) indexes places_ directly.
  auto id = static_cast<std::uint32_t>(places_.size());
  places_.push_back({bytes_.append({text}), static_cast<std::uint32_t>(text.size())});
  index_.insert(fnv1a64(text), id);
  return id;
}

}  // namespace vesk_ui::search_detail
