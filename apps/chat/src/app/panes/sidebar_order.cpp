/*
 * Orders the sidebar's lists by collecting pointers into the view and stable-sorting them, so ties
 * keep the view's order. The pointers point into view.workspaces, view.conversations and
 * view.categories, and stay valid only while those vectors are unchanged. The file also formats
 * unread badges and picks the noun used for counts of people.
 */
#include "app/panes/sidebar_order.hpp"

#include <algorithm>

#include "app/chat_view.hpp"
#include "app/panes/nav_order.hpp"

namespace chat::app {
namespace {

template <typename T, typename Less>
void stable_sort_pointers(std::vector<const T*>& items, Less less) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const T* a, const T* b) { return less(*a, *b); });
}

}  // namespace

std::vector<InboxGroup> inbox_groups(const ChatView& view) {
  std::vector<const doc::Workspace*> workspaces;
  for (const doc::Workspace& w : view.workspaces) workspaces.push_back(&w);
  stable_sort_pointers(
      workspaces, [](const doc::Workspace& a, const doc::Workspace& b) { return a.name < b.name; });
  std::vector<InboxGroup> groups;
  for (const doc::Workspace* w : workspaces) {
    InboxGroup group{w, {}};
    for (const doc::Channel& c : view.conversations) {
      if (c.workspace == w->id && c.kind == doc::ChannelKind::Text && !c.archived) {
        group.conversations.push_back(&c);
      }
    }
    // A workspace with no unarchived text conversation gets no group and no heading.
    if (group.conversations.empty()) continue;
    // Within a group: most unread first, then the lower order.
    stable_sort_pointers(group.conversations, inbox_order_less);
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<const doc::Channel*> category_conversations(const ChatApp& app,
                                                        std::string_view category) {
  std::vector<const doc::Channel*> listed;
  for (const doc::Channel& c : app.view.conversations) {
    // Which conversations belong is left to is_category_conversation; they are then ordered by
    // their order field.
    if (is_category_conversation(app, c, category)) listed.push_back(&c);
  }
  stable_sort_pointers(
      listed, [](const doc::Channel& a, const doc::Channel& b) { return a.order < b.order; });
  return listed;
}

std::vector<const doc::Category*> workspace_categories(const ChatApp& app) {
  std::vector<const doc::Category*> categories;
  for (const doc::Category& c : app.view.categories) {
    if (c.workspace == app.view.current_workspace) categories.push_back(&c);
  }
  stable_sort_pointers(
      categories, [](const doc::Category& a, const doc::Category& b) { return a.order < b.order; });
  return categories;
}

std::string unread_badge_text(std::uint64_t count) {
  // 100 gives "99+", 99 gives "99" and 0 gives "0".
  return count > 99 ? "99+" : std::to_string(count);
}

std::string_view people_noun(std::size_t count, bool any_agent) {
  // With agents present, a count of 1 gives "collaborator" and 0 or 2 give "collaborators".
  if (any_agent) return count == 1 ? "collaborator" : "collaborators";
  return count == 1 ? "person" : "people";
}

bool any_agent(const std::vector<doc::Person>& people) {
  return std::any_of(people.begin(), people.end(), [](const doc::Person& p) { return p.agent; });
}

}  // namespace chat::app
