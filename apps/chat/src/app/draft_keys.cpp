/*
 * Builds the document keys drafts are stored under: the conversation id for the main composer, or
 * the conversation, "::t::" and the parent id for a thread reply.
 */
#include "app/draft_keys.hpp"

namespace chat::app {

// E.g. channel "c1" and parent "m9" give "c1::t::m9".
std::string thread_draft_key(std::string_view channel, std::string_view parent) {
  std::string key(channel);
  key += "::t::";
  key += parent;
  return key;
}

std::optional<std::string> thread_draft_key(const ChatApp& app) {
  if (!app.open_thread) return std::nullopt;
  return thread_draft_key(app.view.current_conversation, *app.open_thread);
}

std::string composer_draft_key(const ChatApp& app) {
  // The optional key is read without a check, so this branch relies on an open thread.
  if (thread_composer_in_use(app)) return *thread_draft_key(app);
  return app.view.current_conversation;
}

}  // namespace chat::app
