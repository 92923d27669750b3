/*
 * Builds the list of actions each chat resource offers: people, workspaces, conversations,
 * categories, calls, messages, attachments and reactions. Each list starts with an open or reveal
 * operation. It then adds text entries, whose handlers build the change from the typed text, and
 * fixed ChatAction entries encoded from the resource's current state. Toggles read that state and
 * offer only the opposite change, for example unarchive for an archived channel. A list therefore
 * has to be rebuilt after its resource changes, or it keeps offering the old toggle.
 */
#include "actions/resource_actions.hpp"

#include <string>

#include "actions/action_constructors.hpp"
#include "actions/encode_action.hpp"
#include "actions/resource_action_builders.hpp"
#include "actions/text_handlers.hpp"

namespace chat::actions {
namespace {

using vesk_actions::ActionSpec;
namespace O = chat_operation;

std::string owned(std::string_view text) {
  return std::string(text);
}

// Message fields are copied into the RevealMessage operation along with the workspace, so the spec
// keeps no reference to message.
ActionSpec reveal(std::string_view name, std::string_view label, const doc::ChatMessage& message,
                  std::string_view workspace) {
  return chat_operation_spec(
      name, label,
      {O::RevealMessage{owned(workspace), message.channel, message.id, message.parent}});
}

// A text action as every chat resource makes them: the value may be left out.
ActionSpec text_spec(std::string_view name, std::string_view label,
                     std::string_view parameter_label, std::string_view placeholder,
                     vesk_actions::TextHandler handler) {
  return text_action_spec(name, label, parameter_label, placeholder, false, std::move(handler));
}

}  // namespace

std::vector<ActionSpec> person_actions(const doc::Person& person) {
  // A person offers only the view operation.
  return {chat_operation_spec("open", "Open person", {O::OpenPerson{person.id}})};
}

std::vector<ActionSpec> workspace_actions(const doc::Workspace& workspace) {
  std::vector<ActionSpec> specs;
  specs.push_back(chat_operation_spec("open", "Open workspace", {O::OpenWorkspace{workspace.id}}));
  // Both creation handlers are built with the workspace id, and each receives the typed name when
  // it is invoked.
  specs.push_back(text_spec("new-channel", "New channel", "Name", "channel name\u2026",
                            new_channel_handler(workspace.id)));
  specs.push_back(text_spec("new-category", "New category", "Name", "category name\u2026",
                            new_category_handler(workspace.id)));
  return specs;
}

std::vector<ActionSpec> conversation_actions(const doc::Channel& conversation,
                                             std::int64_t top_level_count,
                                             std::string_view local_user,
                                             std::span<const MentionCandidate> candidates) {
  const std::string& id = conversation.id;
  std::vector<ActionSpec> specs;
  specs.push_back(chat_operation_spec("open", "Open conversation",
                                      {O::OpenChannel{conversation.workspace, id}}));
  specs.push_back(text_spec(
      "post", "Post message", "Message", "type a message\u2026",
      post_message_handler({candidates.begin(), candidates.end()}, id, owned(local_user))));
  // Attach is an Effect operation rather than a ChatAction, and the handler encodes under the same
  // operation type that the spec declares.
  specs.push_back(text_operation_spec(
      "attach", "Attach file", "File path", "/var/workspace/report.pdf", OperationClass::Effect,
      kChatOperationType, attach_handler(id, owned(kChatOperationType))));
  specs.push_back(text_spec("rename", "Rename channel", "Name", "channel name\u2026",
                            rename_channel_handler(id)));
  // Exactly one of archive and unarchive is offered: the one that flips the current flag.
  if (conversation.archived) {
    specs.push_back(
        chat_action_spec("unarchive", "Unarchive channel", archive_channel_action(id, false)));
  } else {
    specs.push_back(
        chat_action_spec("archive", "Archive channel", archive_channel_action(id, true)));
  }
  // The count is fixed when the list is built; messages posted later are not covered until the
  // list is rebuilt.
  specs.push_back(chat_action_spec("mark-read", "Mark as read",
                                   mark_read_action(id, local_user, top_level_count)));
  // chat_action_spec makes this entry destructive because it is a deletion, so the change effect
  // asks for confirmation first.
  specs.push_back(chat_action_spec("delete", "Delete channel", delete_channel_action(id)));
  return specs;
}

std::vector<ActionSpec> category_actions(const doc::Category& category) {
  const std::string& id = category.id;
  std::vector<ActionSpec> specs;
  specs.push_back(
      chat_operation_spec("open", "Open category", {O::OpenCategory{category.workspace, id}}));
  specs.push_back(text_spec("rename", "Rename category", "Name", "category name\u2026",
                            rename_category_handler(id)));
  // Exactly one of expand and collapse is offered, chosen from the current flag.
  if (category.collapsed) {
    specs.push_back(
        chat_action_spec("expand", "Expand category", set_category_collapsed_action(id, false)));
  } else {
    specs.push_back(
        chat_action_spec("collapse", "Collapse category", set_category_collapsed_action(id, true)));
  }
  specs.push_back(chat_action_spec("delete", "Delete category", delete_category_action(id)));
  return specs;
}

std::vector<ActionSpec> call_actions(const doc::Channel& conversation, std::string_view local_user,
                                     std::span<const doc::CallParticipant> participants) {
  const std::string& id = conversation.id;
  std::vector<ActionSpec> specs;
  specs.push_back(chat_operation_spec("open", "Open call conversation",
                                      {O::OpenChannel{conversation.workspace, id}}));
  const doc::CallParticipant* me = nullptr;
  // A linear scan takes the first participant whose user equals local_user. me points into
  // participants and is used only within this call.
  for (const doc::CallParticipant& p : participants) {
    if (p.user == local_user) {
      me = &p;
      break;
    }
  }
  // Someone who is not in the call is offered only open and join.
  if (me == nullptr) {
    specs.push_back(chat_action_spec("join", "Join call", join_call_action(id, local_user)));
    return specs;
  }
  specs.push_back(chat_action_spec("leave", "Leave call", leave_call_action(id, local_user)));
  // Each control inverts one flag of the local user's state and keeps the others.
  specs.push_back(chat_action_spec(
      me->muted ? "unmute" : "mute", me->muted ? "Unmute" : "Mute",
      set_call_state_action(id, local_user, !me->muted, me->deafened, me->audio_only)));
  // Example: with muted=false, deafened=true and audio_only=false, this entry is "Undeafen" and
  // builds muted false, deafened false, audio_only false. Talking comes out true because the user
  // is not muted.
  specs.push_back(chat_action_spec(
      me->deafened ? "undeafen" : "deafen", me->deafened ? "Undeafen" : "Deafen",
      set_call_state_action(id, local_user, me->muted, !me->deafened, me->audio_only)));
  // The name and label describe the result, so when audio_only is set the entry turns the camera
  // back on.
  specs.push_back(chat_action_spec(
      me->audio_only ? "enable-camera" : "audio-only",
      me->audio_only ? "Enable camera" : "Audio only",
      set_call_state_action(id, local_user, me->muted, me->deafened, !me->audio_only)));
  return specs;
}

std::vector<ActionSpec> message_actions(const doc::ChatMessage& message, std::string_view workspace,
                                        std::string_view local_user) {
  std::vector<ActionSpec> specs;
  specs.push_back(reveal("open", "Reveal message", message, workspace));
  // The edit and react handlers are built with the message's channel and id, and react also gets
  // the local user.
  specs.push_back(text_spec("edit", "Edit message", "Message", "new text\u2026",
                            edit_message_handler(message.channel, message.id)));
  // The placeholder is only a sample emoji for the prompt; any text typed is passed to the
  // handler.
  specs.push_back(text_spec("react", "Add reaction", "Emoji", "\U0001F44D",
                            react_handler(message.channel, message.id, owned(local_user))));
  if (message.pinned) {
    specs.push_back(chat_action_spec("unpin", "Unpin message",
                                     pin_message_action(message.channel, message.id, false)));
  } else {
    specs.push_back(chat_action_spec("pin", "Pin message",
                                     pin_message_action(message.channel, message.id, true)));
  }
  specs.push_back(chat_action_spec("delete", "Delete message",
                                   delete_message_action(message.channel, message.id)));
  return specs;
}

std::vector<ActionSpec> attachment_actions(const doc::ChatMessage& message,
                                           std::string_view workspace) {
  // An attachment offers only the same reveal as its message, under a different name and label.
  return {reveal("open-message", "Reveal shared message", message, workspace)};
}

std::vector<ActionSpec> reaction_actions(const doc::ChatMessage& message,
                                         std::string_view workspace, const ReactionEntry& reaction,
                                         std::string_view local_user) {
  std::vector<ActionSpec> specs;
  specs.push_back(reveal("open-message", "Reveal message", message, workspace));
  // reaction.mine decides the single entry offered, remove for the local user's own reaction and
  // add otherwise. Both use the same emoji and the local user.
  if (reaction.mine) {
    specs.push_back(chat_action_spec(
        "remove", "Remove my reaction",
        remove_reaction_action(message.channel, message.id, reaction.emoji, local_user)));
  } else {
    specs.push_back(chat_action_spec(
        "add", "Add my reaction",
        add_reaction_action(message.channel, message.id, reaction.emoji, local_user)));
  }
  return specs;
}

}  // namespace chat::actions
