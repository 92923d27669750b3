#pragma once
// The plain records the window draws, hit-tests and answers commands from, kept in step with the
// document by the view refresh. Nothing here refers back into the document.

#include <string>
#include <vector>

#include "app/all_messages.hpp"
#include "doc/message_records.hpp"
#include "doc/records.hpp"

namespace chat::app {

struct ChatView {
  std::vector<doc::Workspace> workspaces;
  // Every conversation of every workspace, archived ones included, with unread counts.
  std::vector<doc::Channel> conversations;
  std::vector<doc::Category> categories;
  // The people seen in the current workspace, sorted by name, then id.
  std::vector<doc::Person> workspace_people;
  // The current conversation's messages, in stored order.
  std::vector<doc::ChatMessage> messages;
  // The messages of every conversation, one conversation after the other; the open
  // conversation's part reads from `messages`.
  AllMessages all_messages;
  std::vector<doc::Person> people;
  std::string composer_draft;
  std::string thread_draft;
  // Empty: none.
  std::string current_workspace;
  std::string selected_workspace;
  std::string current_conversation;

  ChatView() { all_messages.point_open_at(&messages); }
  // A copy's open part reads from the copy's own messages. A field added above is taken over in
  // chat_view_records.cpp too.
  ChatView(const ChatView& other) : ChatView() { *this = other; }
  ChatView(ChatView&& other) noexcept : ChatView() { *this = std::move(other); }
  ChatView& operator=(const ChatView& other);
  ChatView& operator=(ChatView&& other) noexcept;
};

}  // namespace chat::app
