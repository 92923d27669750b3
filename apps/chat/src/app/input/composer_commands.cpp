/*
 * Composer input goes through handle_composer_event: an up arrow on an empty composer starts
 * editing the local user's last message, and other events go to the text input, whose changed text
 * is stored as the draft in the document under the composer's draft key. Sending reads the draft
 * back from the document, not from the input, dispatches it with its extracted mentions, then
 * clears it. Marking read records the count of top-level messages, and only while the view follows
 * the latest messages.
 */
#include "app/input/composer_commands.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "actions/action_constructors.hpp"
#include "actions/dispatch.hpp"
#include "actions/mention_parser.hpp"
#include "actions/text_trim.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/clock.hpp"
#include "app/draft_keys.hpp"
#include "app/input/draft_bound.hpp"
#include "app/input/edit_commands.hpp"
#include "app/input/text_input_routing.hpp"
#include "common/permissions.hpp"
#include "doc/admission.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"

namespace chat::app {
namespace {

// The local user's last message in the composer's own list: replies of the open thread for
// the thread composer, top-level messages for the main one.
std::optional<std::string> last_own_message(const ChatApp& app, bool in_thread) {
  const auto& messages = app.view.messages;
  // Walking from the end returns the last matching entry of view.messages.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->author != app.local_person.id) continue;
    if (in_thread ? it->parent == app.open_thread : !it->parent.has_value()) return it->id;
  }
  return std::nullopt;
}

bool is_plain_up_arrow(const vesk_ui::InputEvent& event, vesk_ui::Modifiers modifiers) {
  const auto* key = std::get_if<vesk_ui::KeyEvent>(&event);
  // A shifted or released up arrow is left to the text input.
  if (key == nullptr || modifiers.shift || key->state != vesk_ui::ElementState::Pressed) {
    return false;
  }
  const auto* named = std::get_if<vesk_ui::NamedKey>(&key->key);
  return named != nullptr && *named == vesk_ui::NamedKey::ArrowUp;
}

}  // namespace

std::vector<actions::MentionCandidate> mention_candidates(const ChatApp& app) {
  return actions::mention_candidates_from(
      app.view.workspace_people, app.presence_names,
      [&](std::string_view id) { return person_display_name(app, id); });
}

void handle_composer_event(ChatApp& app, const vesk_ui::InputEvent& event,
                           vesk_ui::Modifiers modifiers, crdt::Document& doc, double scale_factor,
                           vesk_ui::ToolkitCtx& ctx) {
  vesk_ui::TextInput& input = composer_in_use(app);
  // Only on an empty composer; the arrow is consumed here even when the local user has no message
  // to edit, so it never reaches the input.
  if (is_plain_up_arrow(event, modifiers) && input.text().empty()) {
    if (auto id = last_own_message(app, thread_composer_in_use(app))) {
      begin_message_edit(app, *id);
      refresh_view(app, doc);
    }
    return;
  }
  route_text_input_event(input, event, modifiers, scale_factor, ctx);
  // take_dirty yields text only when it changed; note_draft_bound hears of every routed event,
  // changed or not.
  std::optional<std::string> text = input.take_dirty();
  note_draft_bound(app, input, text.has_value());
  if (text) {
    // The draft is stored under the key of the composer in use, so the main and thread composers
    // keep separate drafts.
    doc::set_draft_text(doc, composer_draft_key(app), *text);
    refresh_view(app, doc);
  }
  // Submit is checked after the draft is stored, so send_composer_message reads the text just
  // typed.
  if (input.take_submit()) send_composer_message(app, doc);
}

void send_composer_message(ChatApp& app, crdt::Document& doc) {
  if (!can_write(app.permissions)) return;
  const bool in_thread = thread_composer_in_use(app);
  const std::string key = composer_draft_key(app);
  std::optional<std::string> parent;
  // A reply's parent is the open thread; a main message has none.
  if (in_thread) parent = app.open_thread;

  const std::string text = doc::draft_text(doc, key);
  // A blank draft sends nothing and stays as it is.
  if (actions::is_blank(text)) return;
  // Refused by the document, it would be cleared with nothing sent: it stays for the person to
  // shorten.
  if (text.size() > doc::kMaxMessageTextBytes) {
    app.status_line = kDraftTooLongToSend;
    return;
  }
  // A status line that told of the draft's bound is cleared now that the draft goes out.
  if (tells_of_draft_bound(app.status_line)) app.status_line.reset();

  actions::dispatch_chat_action(
      app, doc,
      actions::send_message_action(app.view.current_conversation, doc::new_message_id(),
                                   app.local_person.id, now_secs(), text, std::move(parent),
                                   std::nullopt,
                                   actions::extract_mentions(text, mention_candidates(app))));

  // Cleared only after the dispatch; a draft refused above is kept.
  doc::clear_draft(doc, key);
  // Only the main composer jumps to the latest; a thread reply leaves the main list where it was.
  if (!in_thread) {
    app.scroll_offset = 0;
    app.follow_latest = true;
  }
  refresh_view(app, doc);
}

void insert_composer_emoji(ChatApp& app, crdt::Document& doc, std::string_view emoji) {
  if (!can_write(app.permissions)) return;
  // While editing, the emoji goes into the edit box instead; its dirty text is taken and dropped
  // here and no draft is written.
  if (app.editing_message) {
    app.edit_input.insert_text(emoji);
    (void)app.edit_input.take_dirty();
    return;
  }
  vesk_ui::TextInput& input = composer_in_use(app);
  input.insert_text(emoji);
  std::optional<std::string> text = input.take_dirty();
  note_draft_bound(app, input, text.has_value());
  if (text) doc::set_draft_text(doc, composer_draft_key(app), *text);
  refresh_view(app, doc);
}

void mark_current_channel_read(ChatApp& app, crdt::Document& doc, MessageCount count) {
  const std::string& channel = app.view.current_conversation;
  // Nothing is marked without a shown conversation, or while scrolled away from the latest
  // messages.
  if (channel.empty() || !app.follow_latest) return;
  const auto top_level = [&]() -> std::size_t {
    // FromDocument counts in the document; every other count is taken from the view.
    if (count == MessageCount::FromDocument) return doc::top_level_message_count(doc, channel);
    const auto& messages = app.view.messages;
    // The refresh counts them as it reads them, for the list it left.
    if (app.view_sources.open == channel && app.view_sources.open_sources(messages)) {
      return app.view_sources.open_top_level;
    }
    // Otherwise the view's messages without a parent are counted.
    return static_cast<std::size_t>(std::count_if(
        messages.begin(), messages.end(), [](const doc::ChatMessage& m) { return !m.parent; }));
  };
  const auto total = static_cast<std::int64_t>(top_level());
  const std::int64_t read = doc::read_count(doc, channel, app.local_person.id);
  // The read count only grows. Example: total 12 with read 10 dispatches 12; total 10 with read 12
  // dispatches nothing.
  if (total <= read) return;
  actions::dispatch_chat_action(app, doc,
                                actions::mark_read_action(channel, app.local_person.id, total));
  for (auto& conversation : app.view.conversations) {
    // The shown conversation's unread count in the view is zeroed at once, ahead of the next
    // rebuild.
    if (conversation.id == channel) conversation.unread = 0;
  }
}

}  // namespace chat::app
