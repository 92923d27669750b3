/*
 * Open-addressing hash table of record positions with linear probing. Its size is a power of two
 * of at least twice the records plus two, so every probe reaches an empty slot. index fills the
 * table from scratch; add places appended records, or marks the table stale when it would get too
 * full; find rebuilds a stale table before probing.
 */
#include "app/message_id_index.hpp"

#include <functional>

namespace chat::app {
namespace {

std::size_t hash_of(std::string_view id) {
  return std::hash<std::string_view>{}(id);
}

}  // namespace

void MessageIdIndex::index(std::span<const doc::ChatMessage> records) const {
  std::size_t size = 64;
  while (size < records.size() * 2 + 2) size *= 2;
  slots_.assign(size, 0);
  stale_ = false;
  // In order, so that of two records with one id the first sits first on the probe path.
  for (std::size_t i = 0; i < records.size(); ++i) place(records, static_cast<std::uint32_t>(i));
}

void MessageIdIndex::add(std::span<const doc::ChatMessage> records, std::size_t from) {
  if (stale_) return;
  // If the table would be more than half full, it is rebuilt whole at the next find instead.
  if ((records.size() + 1) * 2 > slots_.size()) {
    stale_ = true;
    return;
  }
  for (std::size_t i = from; i < records.size(); ++i) {
    place(records, static_cast<std::uint32_t>(i));
  }
}

void MessageIdIndex::place(std::span<const doc::ChatMessage> records,
                           std::uint32_t index) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash_of(records[index].id) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = index + 1;
}

std::optional<std::size_t> MessageIdIndex::find(std::span<const doc::ChatMessage> records,
                                                std::string_view id) const {
  if (stale_) index(records);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash_of(id) & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const std::size_t index = slots_[at] - 1;
    // Positions are checked against the list's size in case the list is shorter than the one
    // indexed.
    if (index < records.size() && records[index].id == id) return index;
  }
  return std::nullopt;
}

}  // namespace chat::app
