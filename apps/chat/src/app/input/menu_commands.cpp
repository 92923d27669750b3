/*
 * Carries out a context menu's chosen command. perform_menu_choice checks the index and write
 * permission, then perform_context_menu_item turns the stored byte code back into a MenuCommand
 * and dispatches on the kind of thing the menu was opened on. The view is rebuilt afterwards
 * whether or not a command ran. Each kind's function handles its own commands and lets the rest
 * fall to a default that does nothing.
 */
#include "app/input/menu_commands.hpp"

#include <string>

#include "actions/action_constructors.hpp"
#include "actions/dispatch.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/input/channel_commands.hpp"
#include "app/input/edit_commands.hpp"
#include "common/permissions.hpp"

namespace chat::app {
namespace {

using C = MenuCommand;

void perform_on_category(ChatApp& app, const std::string& id, MenuCommand command,
                         crdt::Document& doc) {
  switch (command) {
    case C::Rename:
      begin_rename(app, {RenameTarget::Kind::Category, id});
      break;
    case C::Delete:
      actions::dispatch_chat_action(app, doc, actions::delete_category_action(id));
      break;
    // New channels go into the current workspace under this category, starting as "new-channel"
    // for text or "New Voice" for voice.
    case C::NewTextChannel:
      create_channel_and_rename(app, app.view.current_workspace, id, "new-channel",
                                doc::ChannelKind::Text, doc);
      break;
    case C::NewVoiceChannel:
      create_channel_and_rename(app, app.view.current_workspace, id, "New Voice",
                                doc::ChannelKind::Voice, doc);
      break;
    case C::Collapse:
      toggle_category_collapsed(app, id, doc);
      break;
    default:
      break;
  }
}

void perform_on_message(ChatApp& app, const std::string& id, MenuCommand command,
                        crdt::Document& doc) {
  // Message commands act within the conversation currently shown.
  const std::string& channel = app.view.current_conversation;
  switch (command) {
    case C::EditMessage:
      begin_message_edit(app, id);
      break;
    case C::Pin: {
      const doc::ChatMessage* message = find_message(app, id);
      actions::dispatch_chat_action(
          app, doc,
          actions::pin_message_action(channel, id, message == nullptr || !message->pinned));
      break;
    }
    case C::DeleteMessage:
      actions::dispatch_chat_action(app, doc, actions::delete_message_action(channel, id));
      break;
    default:
      break;
  }
}

void perform_on_workspace(ChatApp& app, const std::string& id, MenuCommand command,
                          crdt::Document& doc) {
  if (command == C::NewCategory) create_category_and_rename(app, id, doc);
}

}  // namespace

void perform_context_menu_item(ChatApp& app, const MenuTarget& target, std::uint8_t code,
                               crdt::Document& doc) {
  // The code is cast without a range check; in the category, message and workspace functions, a
  // code with no case does nothing.
  const auto command = static_cast<MenuCommand>(code);
  switch (target.kind) {
    case MenuTarget::Kind::Conversation:
      perform_channel_command(app, target.id, command, doc);
      break;
    case MenuTarget::Kind::Category:
      perform_on_category(app, target.id, command, doc);
      break;
    case MenuTarget::Kind::Message:
      perform_on_message(app, target.id, command, doc);
      break;
    case MenuTarget::Kind::Workspace:
      perform_on_workspace(app, target.id, command, doc);
      break;
  }
  // Runs even when the command did nothing.
  refresh_view(app, doc);
}

void perform_menu_choice(ChatApp& app, const ChatContextMenu& menu, std::size_t chosen,
                         crdt::Document& doc) {
  // Out-of-range indexes and read-only users return before any command or view rebuild.
  if (chosen >= menu.commands.size() || !can_write(app.permissions)) return;
  perform_context_menu_item(app, menu.target, menu.commands[chosen], doc);
}

}  // namespace chat::app
