#include "app/input/channel_commands.hpp"

#include <utility>

#include "actions/chat_action.hpp"
#include "actions/dispatch.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/input/edit_commands.hpp"
#include "common/permissions.hpp"
#include "common/random_id.hpp"

namespace chat::app {
namespace {

namespace A = actions::chat_action;

}  // namespace

std::string new_channel_id() {
  return new_prefixed_id("c_");
}
std::string new_category_id() {
  return new_prefixed_id("cat_");
}

void perform_channel_command(ChatApp& app, std::string_view conversation, std::uint8_t code,
                             crdt::Document& doc) {
  const std::string id(conversation);
  const auto command = static_cast<ChannelCommand>(code);
  if (command == ChannelCommand::Rename) {
    begin_rename(app, {RenameTarget::Kind::Conversation, id});
  } else if (can_write(app.permissions)) {
    switch (command) {
      case ChannelCommand::Delete:
        actions::dispatch_chat_action(app, doc, {A::DeleteChannel{id}});
        if (app.view.current_conversation == id) app.view.current_conversation.clear();
        break;
      case ChannelCommand::MoveUp:
      case ChannelCommand::MoveDown:
        actions::dispatch_chat_action(app, doc,
                                      {A::ReorderChannel{id, command == ChannelCommand::MoveUp}});
        break;
      case ChannelCommand::Archive: {
        const doc::Channel* channel = find_channel(app, id);
        const bool archive = channel == nullptr || !channel->archived;
        actions::dispatch_chat_action(app, doc, {A::ArchiveChannel{id, archive}});
        if (archive && app.view.current_conversation == id) app.view.current_conversation.clear();
        break;
      }
      default:
        break;
    }
  }
  refresh_view(app, doc);
}

}  // namespace chat::app
