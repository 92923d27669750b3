/*
 * Drives the message edit box and the rename box. A begin function fills the shared ChatApp input
 * and enters the mode. The box's event handler routes keys and text; on submit it leaves the mode,
 * dispatches the action, clears the box and refreshes the view.
 */
#include "app/input/edit_commands.hpp"

#include <string>
#include <utility>

#include "actions/action_constructors.hpp"
#include "actions/dispatch.hpp"
#include "actions/text_trim.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/clock.hpp"
#include "app/focus.hpp"
#include "app/input/floating_panels.hpp"
#include "app/input/text_input_routing.hpp"
#include "common/permissions.hpp"

namespace chat::app {
namespace {

// Empty for a target not found or of another kind, so the rename box then starts blank.
std::string current_name(const ChatApp& app, const RenameTarget& target) {
  if (target.kind == RenameTarget::Kind::Conversation) {
    if (const auto* channel = find_channel(app, target.id)) return channel->name;
  } else if (target.kind == RenameTarget::Kind::Category) {
    if (const auto* category = find_category(app, target.id)) return category->name;
  }
  return {};
}

// The caret goes at the text's byte length, after its last byte.
void set_text_caret_at_end(vesk_ui::TextInput& input, std::string_view text) {
  input.set_text_with_cursor(text, text.size());
}

}  // namespace

void begin_message_edit(ChatApp& app, std::string_view message_id) {
  if (!can_write(app.permissions)) return;
  const auto* message = find_message(app, message_id);
  // A missing message or one by another person leaves the box, popups and mode as they were.
  if (message == nullptr || message->author != app.local_person.id) return;
  set_text_caret_at_end(app.edit_input, message->text);
  app.context_menu.reset();
  close_emoji_picker(app);
  close_edit_history(app);
  enter_message_edit(app, std::string(message_id));
}

void cancel_message_edit(ChatApp& app) {
  leave_message_edit(app);
  app.edit_input.set_text("");
}

void commit_message_edit(ChatApp& app, crdt::Document& doc) {
  if (!can_write(app.permissions)) return;
  // Leaving first means even a blank text ends edit mode; with no edit open there is nothing to
  // commit.
  const std::optional<std::string> id = leave_message_edit(app);
  if (!id) return;
  // Copied before the box is cleared on the next line.
  const std::string text = app.edit_input.text();
  app.edit_input.set_text("");
  // A blank edit is dropped rather than sent, so the message keeps its old text.
  if (actions::is_blank(text)) return;
  actions::dispatch_chat_action(
      app, doc, actions::edit_message_action(app.view.current_conversation, *id, text, now_secs()));
  refresh_view(app, doc);
}

void handle_edit_box_event(ChatApp& app, const vesk_ui::InputEvent& event,
                           vesk_ui::Modifiers modifiers, crdt::Document& doc, double scale_factor,
                           vesk_ui::ToolkitCtx& ctx) {
  route_text_input_event(app.edit_input, event, modifiers, scale_factor, ctx);
  // take_submit reads and clears Enter's submission; otherwise the dirty flag is consumed and
  // ignored.
  if (app.edit_input.take_submit()) {
    commit_message_edit(app, doc);
    return;
  }
  (void)app.edit_input.take_dirty();
}

void begin_rename(ChatApp& app, const RenameTarget& target) {
  set_text_caret_at_end(app.rename_input, current_name(app, target));
  enter_rename(app, target);
}

void handle_rename_box_event(ChatApp& app, const vesk_ui::InputEvent& event,
                             vesk_ui::Modifiers modifiers, crdt::Document& doc, double scale_factor,
                             vesk_ui::ToolkitCtx& ctx) {
  route_text_input_event(app.rename_input, event, modifiers, scale_factor, ctx);
  if (!app.rename_input.take_submit()) {
    (void)app.rename_input.take_dirty();
    return;
  }
  // Renaming ends here whether or not the name is used.
  const std::optional<RenameTarget> target = leave_rename(app);
  if (!target) return;
  // Trimmed, so a name of only white space renames nothing; a used name is sent trimmed.
  const std::string name(actions::trim_white_space(app.rename_input.text()));
  if (!name.empty()) {
    if (target->kind == RenameTarget::Kind::Conversation) {
      actions::dispatch_chat_action(app, doc, actions::rename_channel_action(target->id, name));
    } else if (target->kind == RenameTarget::Kind::Category) {
      actions::dispatch_chat_action(app, doc, actions::rename_category_action(target->id, name));
    }
  }
  app.rename_input.set_text("");
  refresh_view(app, doc);
}

}  // namespace chat::app
