#pragma once
// The navigation pane's orders and sums, shared by its drawing and by the operations that open a
// workspace or a category.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "doc/records.hpp"

namespace chat::app {

// The sum of every conversation's unread counter.
std::uint64_t total_unread(std::span<const doc::Channel> conversations);

// Inbox order: more unread messages first, then the lower order.
bool inbox_order_less(const doc::Channel& a, const doc::Channel& b);

// The text conversation of `workspace` and `category`, not archived, with the lowest order; the first in list
// order wins a tie. None when there is none.
std::optional<doc::Channel> first_channel_by_order(std::span<const doc::Channel> conversations,
                                                   std::string_view workspace,
                                                   std::string_view category);

}  // namespace chat::app
