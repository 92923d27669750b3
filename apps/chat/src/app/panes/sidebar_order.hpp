#pragma once
// What the sidebar lists and in which order: the inbox's conversations across workspaces, and
// a workspace's conversations by category. The drawing reads these lists; nothing here paints.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat_app.hpp"

namespace chat::app {

// One workspace of the inbox: its text conversations that are not archived, most unread first,
// then by order.
struct InboxGroup {
  const doc::Workspace* workspace = nullptr;
  std::vector<const doc::Channel*> conversations;
};
// Workspaces by name (byte-wise, ties in list order); a workspace with nothing to list is left
// out.
std::vector<InboxGroup> inbox_groups(const ChatView& view);

// The current workspace's conversations of one category ("" for none), text and voice, not
// archived, by order (ties in list order).
std::vector<const doc::Channel*> category_conversations(const ChatApp& app,
                                                        std::string_view category);
// The current workspace's categories by order (ties in list order).
std::vector<const doc::Category*> workspace_categories(const ChatApp& app);

// The rail's unread badge: the count, or "99+" above 99.
std::string unread_badge_text(std::uint64_t count);

// "person" or "people", or with any agent among them "collaborator" or "collaborators".
std::string_view people_noun(std::size_t count, bool any_agent);
bool any_agent(const std::vector<doc::Person>& people);

}  // namespace chat::app
