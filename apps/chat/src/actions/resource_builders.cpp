/*
 * Builds one toolkit resource per chat record. Each builder forms the address from the kind's
 * prefix and the record's id, picks a kind string and a label from the label helpers, then
 * attaches the specs that the matching *_actions function returns, in their order. Two builders
 * add children: a voice conversation gets its call, and a message gets its attachment and then one
 * resource per reaction group. Only the conversation and call builders read the document; the
 * others work from the records passed in.
 */
#include "actions/resource_builders.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "actions/resource_actions.hpp"
#include "doc/message_readers.hpp"
#include "doc/readers.hpp"

namespace chat::actions {
namespace {

using vesk_actions::ActionSpec;
using vesk_actions::Resource;

// Plain concatenation with nothing escaped: prefix "chat.person:" and id "p7" give
// "chat.person:p7", and an id holding ':' passes through unchanged.
std::string address(std::string_view prefix, std::string_view id) {
  std::string text(prefix);
  text += id;
  return text;
}

// Specs are moved in list order, so the order the *_actions functions chose is the order the
// surface lists.
Resource with_actions(Resource resource, std::vector<ActionSpec> actions) {
  for (ActionSpec& spec : actions) resource.with_action(std::move(spec));
  return resource;
}

}  // namespace

// The count is the size of `users`, so duplicate ids are counted. For example, users {"a","b"}
// with local user "b" give count 2 and mine true.
ReactionEntry reaction_entry(const doc::Reaction& reaction, std::string_view local_user) {
  bool mine =
      std::find(reaction.users.begin(), reaction.users.end(), local_user) != reaction.users.end();
  return {reaction.emoji, reaction.users.size(), mine};
}

Resource person_resource(const doc::Person& person) {
  return with_actions({address(kPersonPrefix, person.id), "chat.person", person.name},
                      person_actions(person));
}

Resource workspace_resource(const doc::Workspace& workspace) {
  return with_actions({address(kWorkspacePrefix, workspace.id), "chat.workspace",
                       workspace_resource_label(workspace)},
                      workspace_actions(workspace));
}

Resource conversation_resource(const crdt::Document& doc, const doc::Channel& conversation,
                               std::string_view local_user,
                               std::span<const MentionCandidate> candidates) {
  // The count is read here, so the conversation's fixed actions hold the document's count at build
  // time.
  auto count = static_cast<std::int64_t>(doc::top_level_message_count(doc, conversation.id));
  Resource resource = with_actions(
      {address(kChannelPrefix, conversation.id), "chat.channel", channel_label(conversation)},
      conversation_actions(conversation, count, local_user, candidates));
  // Only voice conversations get a child; a text conversation's resource has none.
  if (conversation.kind == doc::ChannelKind::Voice) {
    resource.with_child(call_resource(doc, conversation, local_user));
  }
  return resource;
}

Resource call_resource(const crdt::Document& doc, const doc::Channel& conversation,
                       std::string_view local_user) {
  // Participants are read fresh from the document on each call, so the join-or-controls choice
  // follows the current call.
  std::vector<doc::CallParticipant> participants =
      doc::list_call_participants(doc, conversation.id);
  // The label is "Call: " followed by the full channel label, sign included.
  return with_actions(
      {address(kCallPrefix, conversation.id), "chat.call", "Call: " + channel_label(conversation)},
      call_actions(conversation, local_user, participants));
}

Resource category_resource(const doc::Category& category) {
  return with_actions({address(kCategoryPrefix, category.id), "chat.category", category.name},
                      category_actions(category));
}

Resource message_resource(const doc::ChatMessage& message, std::string_view workspace,
                          std::span<const doc::Person> people, std::string_view local_user) {
  Resource resource = with_actions(
      {address(kMessagePrefix, message.id), "chat.message", message_label(message, people)},
      message_actions(message, workspace, local_user));
  // The attachment comes first, then the reactions in the message's order. Each reaction's count
  // and "mine" flag are worked out against the local user.
  if (message.attachment) resource.with_child(attachment_resource(message, workspace));
  for (const doc::Reaction& reaction : message.reactions) {
    resource.with_child(
        reaction_resource(message, workspace, reaction_entry(reaction, local_user), local_user));
  }
  return resource;
}

Resource attachment_resource(const doc::ChatMessage& message, std::string_view workspace) {
  // With no attachment the label is an empty string, and the resource is still built.
  std::string name = message.attachment ? std::string(attachment_name(*message.attachment)) : "";
  return with_actions({address(kAttachmentPrefix, message.id), "chat.attachment", std::move(name)},
                      attachment_actions(message, workspace));
}

Resource reaction_resource(const doc::ChatMessage& message, std::string_view workspace,
                           const ReactionEntry& reaction, std::string_view local_user) {
  // The key is the message id, ':' and the emoji, for example "chat.reaction:m1:" followed by the
  // emoji. Because neither part is escaped, lookup must compare the whole key.
  std::string id = address(kReactionPrefix, message.id) + ":" + reaction.emoji;
  return with_actions({std::move(id), "chat.reaction", reaction_label(reaction)},
                      reaction_actions(message, workspace, reaction, local_user));
}

}  // namespace chat::actions
