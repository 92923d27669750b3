/*
 * Pure helpers over conversation lists: they sum unread counters, compare conversations for inbox
 * order, and pick a category's first text conversation. None of them keeps state; each reads only
 * the span or the channels passed in.
 */
#include "app/panes/nav_order.hpp"

namespace chat::app {

std::uint64_t total_unread(std::span<const doc::Channel> conversations) {
  std::uint64_t total = 0;
  for (const doc::Channel& c : conversations) total += c.unread;
  return total;
}

bool inbox_order_less(const doc::Channel& a, const doc::Channel& b) {
  // If a has 3 unread and b has 0, a sorts first. If both have 0 unread, order 2 sorts before
  // order 5.
  if (a.unread != b.unread) return a.unread > b.unread;
  return a.order < b.order;
}

std::optional<doc::Channel> first_channel_by_order(std::span<const doc::Channel> conversations,
                                                   std::string_view workspace,
                                                   std::string_view category) {
  const doc::Channel* best = nullptr;
  for (const doc::Channel& c : conversations) {
    if (c.kind != doc::ChannelKind::Text || c.archived || c.workspace != workspace ||
        c.category != category) {
      continue;
    }
    // The strict < keeps the earlier conversation in the list when two orders tie.
    if (best == nullptr || c.order < best->order) best = &c;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace chat::app
