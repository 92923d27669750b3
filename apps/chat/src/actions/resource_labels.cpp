/*
 * Turns chat records into the labels and "open" addresses shared by the resource tree and the
 * search catalog. Conversation, resource-tree workspace and message labels fall back to fixed
 * words when the trimmed text is empty. Workspace lookup by id falls back only when no id matches.
 */
#include "actions/resource_labels.hpp"

#include <variant>

#include "actions/text_trim.hpp"

namespace chat::actions {
namespace {

// The preview keeps at most this many characters, as `first_characters` counts them.
constexpr std::size_t kMessagePreviewCharacters = 72;

// Prefix and id are simply concatenated; the open addresses below rely on matching the resource
// addresses exactly.
std::string joined(std::string_view prefix, std::string_view id) {
  std::string address(prefix);
  address += id;
  return address;
}

}  // namespace

std::string_view conversation_sign(doc::ChannelKind kind) {
  return kind == doc::ChannelKind::Voice ? "\U0001F50A" : "#";
}

std::string channel_label(const doc::Channel& conversation) {
  std::string_view name = trim_white_space(conversation.name);
  std::string label(conversation_sign(conversation.kind));
  label += ' ';
  // A whitespace-only name falls back: a text conversation named "   " is labelled "# channel".
  label += name.empty() ? std::string_view("channel") : name;
  return label;
}

std::string workspace_resource_label(const doc::Workspace& workspace) {
  // Only the emptiness test uses the trimmed name; a non-blank name is returned with its
  // surrounding blanks.
  return trim_white_space(workspace.name).empty() ? "Workspace" : workspace.name;
}

std::string_view attachment_name(const doc::Attachment& attachment) {
  // Every alternative in the attachment variant needs a `name` member. The returned view points
  // into the attachment, so it lives only as long as the attachment does.
  return std::visit([](const auto& a) -> std::string_view { return a.name; }, attachment.value);
}

std::string message_label(const doc::ChatMessage& message, std::span<const doc::Person> people) {
  // The label starts as the author id, so an author with no matching person still shows something;
  // the first person with that id wins.
  std::string label = message.author;
  for (const doc::Person& person : people) {
    if (person.id == message.author) {
      label = person.name;
      break;
    }
  }
  label += ": ";
  std::string_view text = trim_white_space(message.text);
  if (!text.empty()) {
    // Text takes priority: a message with both text and an attachment shows only the text.
    label += first_characters(text, kMessagePreviewCharacters);
  } else if (message.attachment) {
    label += attachment_name(*message.attachment);
  } else {
    label += "Attachment";
  }
  return label;
}

std::string reaction_label(const ReactionEntry& reaction) {
  // A reaction with count 3 gives the emoji, then " · 3".
  return reaction.emoji + " \u00B7 " + std::to_string(reaction.count);
}

vesk_actions::ActionAddress person_open_address(std::string_view id) {
  return {joined(kPersonPrefix, id), "open"};
}
vesk_actions::ActionAddress conversation_open_address(std::string_view id) {
  return {joined(kChannelPrefix, id), "open"};
}
vesk_actions::ActionAddress message_open_address(std::string_view id) {
  return {joined(kMessagePrefix, id), "open"};
}
vesk_actions::ActionAddress category_open_address(std::string_view id) {
  return {joined(kCategoryPrefix, id), "open"};
}
vesk_actions::ActionAddress workspace_open_address(std::string_view id) {
  return {joined(kWorkspacePrefix, id), "open"};
}

// A found workspace's name is returned even when blank; "Workspace" is used only when no id
// matches.
std::string workspace_label(std::span<const doc::Workspace> workspaces, std::string_view id) {
  for (const doc::Workspace& workspace : workspaces) {
    if (workspace.id == id) return workspace.name;
  }
  return "Workspace";
}

// The pointer refers into the caller's span and stays valid only while that storage lives.
const doc::Channel* find_catalog_channel(std::span<const doc::Channel> conversations,
                                         std::string_view id) {
  for (const doc::Channel& conversation : conversations) {
    if (conversation.id == id) return &conversation;
  }
  return nullptr;
}

}  // namespace chat::actions
