#include "app/chat_view_records.hpp"

#include <utility>

namespace chat::app {
namespace {

// Every field from `from`, copied or moved as `from` is passed; the open part of the messages
// of every conversation then reads from `to`'s own messages.
template <typename From>
void take_fields(ChatView& to, From&& from) {
  to.workspaces = std::forward<From>(from).workspaces;
  to.conversations = std::forward<From>(from).conversations;
  to.categories = std::forward<From>(from).categories;
  to.workspace_people = std::forward<From>(from).workspace_people;
  to.messages = std::forward<From>(from).messages;
  to.all_messages = std::forward<From>(from).all_messages;
  to.all_messages.point_open_at(&to.messages);
  to.people = std::forward<From>(from).people;
  to.composer_draft = std::forward<From>(from).composer_draft;
  to.thread_draft = std::forward<From>(from).thread_draft;
  to.current_workspace = std::forward<From>(from).current_workspace;
  to.selected_workspace = std::forward<From>(from).selected_workspace;
  to.current_conversation = std::forward<From>(from).current_conversation;
}

}  // namespace

ChatView& ChatView::operator=(const ChatView& other) {
  if (this != &other) take_fields(*this, other);
  return *this;
}

ChatView& ChatView::operator=(ChatView&& other) noexcept {
  if (this == &other) return *this;
  take_fields(*this, std::move(other));
  other.all_messages.point_open_at(&other.messages);
  return *this;
}

}  // namespace chat::app
