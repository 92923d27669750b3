#include "app/input/activate_target.hpp"

#include <utility>
#include <variant>

#include "actions/dispatch.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/focus.hpp"
#include "app/input/attachment_commands.hpp"
#include "app/input/call_commands.hpp"
#include "app/input/channel_commands.hpp"
#include "app/input/composer_commands.hpp"
#include "app/input/edit_commands.hpp"
#include "app/input/floating_panels.hpp"
#include "app/input/panel_commands.hpp"
#include "common/permissions.hpp"

namespace chat::app {
namespace {

// The opposite of where the pane is heading now.
void toggle_pane(PaneAnimation& anim, bool compact) {
  anim.user_override = !pane_target(anim, compact);
}

// One handler per target, found by overload (here and in the subsystems' command files): a target
// without one does not compile.

void perform(ChatApp& app, const hit::Inbox&, crdt::Document&) {
  app.inbox_view = true;
  close_thread(app);
}

void perform(ChatApp& app, const hit::CurrentContext&, crdt::Document&) {
  app.inbox_view = false;
  if (app.view.current_workspace == app.view.selected_workspace) return;
  app.view.current_workspace = app.view.selected_workspace;
  close_thread(app);
  app.scroll_offset = 0;
  app.follow_latest = true;
  app.view.current_conversation.clear();
}

void perform(ChatApp& app, const hit::Channel& target, crdt::Document& doc) {
  if (const doc::Channel* channel = find_channel(app, target.id)) {
    // A voice conversation is not opened but joined.
    if (channel->kind == doc::ChannelKind::Voice) {
      join_voice_call(app, target.id, doc);
      return;
    }
    app.view.current_workspace = channel->workspace;
  }
  app.view.current_conversation = target.id;
  close_thread(app);
  app.scroll_offset = 0;
  app.follow_latest = true;
  if (app.compact_nav) app.nav_anim.user_override = false;
  refresh_view(app, doc);
  mark_current_channel_read(app, doc, MessageCount::FromFreshView);
}

void perform(ChatApp& app, const hit::CategoryToggle& target, crdt::Document& doc) {
  if (!can_write(app.permissions)) return;
  toggle_category_collapsed(app, target.id, doc);
}

// A new conversation or category starts in the rename box under its first name.
void perform(ChatApp& app, const hit::AddChannel& target, crdt::Document& doc) {
  if (!can_write(app.permissions)) return;
  create_channel_and_rename(app, target.workspace, target.category, "new-channel",
                            doc::ChannelKind::Text, doc);
}

void perform(ChatApp& app, const hit::AddCategory& target, crdt::Document& doc) {
  if (!can_write(app.permissions)) return;
  create_category_and_rename(app, target.id, doc);
}

// The rename box holds the keyboard while renaming; the view rebuild after every activation
// applies the mode.
void perform(ChatApp&, const hit::FocusRename&, crdt::Document&) {}

void perform(ChatApp& app, const hit::Reaction& target, crdt::Document& doc) {
  if (!can_write(app.permissions)) return;
  actions::dispatch_chat_action(app, doc, toggle_reaction_action(app, target.msg, target.emoji));
}

void perform(ChatApp& app, const hit::OpenThread& target, crdt::Document&) {
  if (app.open_thread == target.id) {
    close_thread(app);
    return;
  }
  open_thread_panel(app, target.id);
  app.details_anim.user_override = true;
}

// A press on the message's menu opens it with the input events; activating it does no more.
void perform(ChatApp&, const hit::MessageMenu&, crdt::Document&) {}

void perform(ChatApp& app, const hit::EditSave&, crdt::Document& doc) {
  commit_message_edit(app, doc);
}

void perform(ChatApp& app, const hit::EditCancel&, crdt::Document&) {
  cancel_message_edit(app);
}

// The edit box holds the keyboard while editing, as the rename box does while renaming.
void perform(ChatApp&, const hit::FocusEdit&, crdt::Document&) {}

void perform(ChatApp& app, const hit::FocusMain&, crdt::Document&) {
  choose_composer(app, ComposerFocus::Main);
}

void perform(ChatApp& app, const hit::FocusThread&, crdt::Document&) {
  choose_composer(app, ComposerFocus::Thread);
}

void perform(ChatApp& app, const hit::Send&, crdt::Document& doc) {
  send_composer_message(app, doc);
}

void perform(ChatApp& app, const hit::JumpToLatest&, crdt::Document&) {
  app.scroll_offset = 0;
  app.follow_latest = true;
}

void perform(ChatApp& app, const hit::CloseThread&, crdt::Document&) {
  close_thread(app);
}

// A press on the handle drags the floating call with the input events; activating it does no
// more.
void perform(ChatApp&, const hit::CallDragHandle&, crdt::Document&) {}

void perform(ChatApp& app, const hit::ToggleLeftFlap&, crdt::Document&) {
  toggle_pane(app.nav_anim, app.compact_nav);
}

void perform(ChatApp& app, const hit::ToggleRightFlap&, crdt::Document&) {
  toggle_pane(app.details_anim, app.compact_details);
}

// Closes the first of what is open over the conversation.
void perform(ChatApp& app, const hit::Dismiss&, crdt::Document&) {
  if (close_open_panel(app)) return;
  if (app.compact_nav && app.nav_anim.user_override == true) {
    app.nav_anim.user_override = false;
  } else if (app.compact_details && app.details_anim.user_override == true) {
    app.details_anim.user_override = false;
  }
}

}  // namespace

void activate_target(ChatApp& app, const HitTarget& target, crdt::Document& doc) {
  app.revealed_message.reset();
  app.reveal_pending = false;
  app.selected_person.reset();
  app.context_menu.reset();
  std::visit([&](const auto& t) { perform(app, t, doc); }, target);
  refresh_view(app, doc);
}

}  // namespace chat::app
