#pragma once

// What the chat offers the toolkit's search: one entry per workspace, conversation, category,
// message and person of the view, with the text the catalog indexes for it.

#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "doc/message_records.hpp"
#include "doc/records.hpp"
#include "vesk_ui/search_catalog.hpp"

namespace chat::actions {

// Conversations and messages carry this marker byte.
inline constexpr std::uint8_t kSearchMarker = 0x53;

struct ChatSearchEntry {
  vesk_ui::SearchEntry entry;
  std::string search_text;
};

// Calls `add` with each entry in the order they are added to the catalog: workspaces,
// conversations, categories, messages (only those of a listed conversation; each timed by its
// message so newer ones rank first), people. Once `stop` is requested no further message or
// person is given.
void for_each_search_entry(std::span<const doc::Category> categories,
                           std::span<const doc::Channel> conversations,
                           std::span<const doc::Workspace> workspaces,
                           std::span<const doc::ChatMessage> messages,
                           std::span<const doc::Person> people,
                           const std::function<void(ChatSearchEntry&&)>& add,
                           const std::stop_token& stop = {});
// The same entries in a list.
std::vector<ChatSearchEntry> chat_search_entries(std::span<const doc::Category> categories,
                                                 std::span<const doc::Channel> conversations,
                                                 std::span<const doc::Workspace> workspaces,
                                                 std::span<const doc::ChatMessage> messages,
                                                 std::span<const doc::Person> people);

// The sign and the name, without a blank: "#general".
std::string conversation_title(const doc::Channel& conversation);

}  // namespace chat::actions
