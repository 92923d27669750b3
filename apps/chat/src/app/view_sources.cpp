/*
 * Gives the open conversation's record sources only while the view's message list is the one the
 * refresh recorded.
 */
#include "app/view_sources.hpp"

namespace chat::app {

std::optional<std::span<const doc::MessageSource>> ViewSources::open_sources(
    const std::vector<doc::ChatMessage>& list) const {
  if (!read || ListMark::of(list) != messages) return std::nullopt;
  auto it = sources.find(open);
  if (it == sources.end()) {
    // With no recorded entry, an empty list still has its empty sources.
    if (list.empty()) return std::span<const doc::MessageSource>();
    return std::nullopt;
  }
  if (it->second.records.size() != list.size()) return std::nullopt;
  return std::span<const doc::MessageSource>(it->second.records);
}

}  // namespace chat::app
