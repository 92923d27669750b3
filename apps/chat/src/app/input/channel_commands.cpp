/*
 * Every document change here goes through dispatch_chat_action. Creating dispatches the create
 * action, rebuilds the view, then opens the rename box on the new id. Conversation commands other
 * than renaming check write permission themselves; renaming only opens the box.
 */
#include "app/input/channel_commands.hpp"

#include <utility>

#include "actions/action_constructors.hpp"
#include "actions/dispatch.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/input/edit_commands.hpp"
#include "common/permissions.hpp"
#include "common/random_id.hpp"

namespace chat::app {

std::string new_channel_id() {
  return new_prefixed_id("c_");
}
std::string new_category_id() {
  return new_prefixed_id("cat_");
}

void create_channel_and_rename(ChatApp& app, std::string_view workspace, std::string_view category,
                               std::string_view name, doc::ChannelKind kind, crdt::Document& doc) {
  const std::string id = new_channel_id();
  actions::dispatch_chat_action(
      app, doc, actions::create_channel_action(workspace, category, id, name, kind));
  // The rebuild comes before begin_rename, so the rename starts on a view built after the
  // dispatched conversation.
  refresh_view(app, doc);
  begin_rename(app, {RenameTarget::Kind::Conversation, id});
}

void create_category_and_rename(ChatApp& app, std::string_view workspace, crdt::Document& doc) {
  const std::string id = new_category_id();
  actions::dispatch_chat_action(app, doc,
                                actions::create_category_action(workspace, id, "New Category"));
  refresh_view(app, doc);
  begin_rename(app, {RenameTarget::Kind::Category, id});
}

void toggle_category_collapsed(ChatApp& app, std::string_view category, crdt::Document& doc) {
  const doc::Category* found = find_category(app, category);
  // A category that is not found counts as expanded and so collapses: the flag sent is true unless
  // the found category is collapsed.
  actions::dispatch_chat_action(
      app, doc,
      actions::set_category_collapsed_action(category, found == nullptr || !found->collapsed));
}

void perform_channel_command(ChatApp& app, std::string_view conversation, ChannelCommand command,
                             crdt::Document& doc) {
  const std::string id(conversation);
  // Renaming is not checked against write permission here.
  if (command == ChannelCommand::Rename) {
    begin_rename(app, {RenameTarget::Kind::Conversation, id});
  } else if (can_write(app.permissions)) {
    switch (command) {
      case ChannelCommand::Delete:
        actions::dispatch_chat_action(app, doc, actions::delete_channel_action(id));
        // The shown id is cleared so the view does not keep a deleted conversation open.
        if (app.view.current_conversation == id) app.view.current_conversation.clear();
        break;
      case ChannelCommand::MoveUp:
      case ChannelCommand::MoveDown:
        // The flag is true for MoveUp and false for MoveDown.
        actions::dispatch_chat_action(
            app, doc, actions::reorder_channel_action(id, command == ChannelCommand::MoveUp));
        break;
      case ChannelCommand::Archive: {
        const doc::Channel* channel = find_channel(app, id);
        // Archiving toggles: an archived conversation is unarchived and one not found is archived.
        // Example: archived false gives archive true.
        const bool archive = channel == nullptr || !channel->archived;
        actions::dispatch_chat_action(app, doc, actions::archive_channel_action(id, archive));
        // Only archiving clears the shown conversation; unarchiving leaves it shown.
        if (archive && app.view.current_conversation == id) app.view.current_conversation.clear();
        break;
      }
      default:
        break;
    }
  }
  // The view is rebuilt in every case, also when the command was refused for lack of write
  // permission.
  refresh_view(app, doc);
}

}  // namespace chat::app
