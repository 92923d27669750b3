#pragma once

// Where each composer keeps its draft in the document.

#include <optional>
#include <string>
#include <string_view>

#include "app/chat_app.hpp"
#include "app/focus.hpp"

namespace chat::app {

// The draft key of a thread's reply composer: the conversation, "::t::", the parent message.
std::string thread_draft_key(std::string_view channel, std::string_view parent);
// The open thread's key; none without a thread.
std::optional<std::string> thread_draft_key(const ChatApp& app);
// The key of the composer in use: the thread key or the conversation id.
std::string composer_draft_key(const ChatApp& app);

}  // namespace chat::app
