#pragma once

// Resource addresses and the labels of chat resources, as the resource tree and the search
// catalog show them.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "doc/message_records.hpp"
#include "doc/records.hpp"
#include "vesk_actions/address.hpp"

namespace chat::actions {

// Address prefixes; each id follows its prefix byte for byte, nothing escaped.
inline constexpr std::string_view kPeopleAddress = "chat.people";
inline constexpr std::string_view kPersonPrefix = "chat.person:";
inline constexpr std::string_view kWorkspacePrefix = "chat.workspace:";
inline constexpr std::string_view kChannelPrefix = "chat.channel:";
inline constexpr std::string_view kCategoryPrefix = "chat.category:";
inline constexpr std::string_view kCallPrefix = "chat.call:";
inline constexpr std::string_view kMessagePrefix = "chat.message:";
inline constexpr std::string_view kAttachmentPrefix = "chat.attachment:";
inline constexpr std::string_view kReactionPrefix = "chat.reaction:";

// What a reaction resource shows: the emoji, how many reacted and whether the local user did.
struct ReactionEntry {
  std::string emoji;
  std::size_t count = 0;
  bool mine = false;
  bool operator==(const ReactionEntry&) const = default;
};

// "#" for a text conversation, the speaker sign for a voice one.
std::string_view conversation_sign(doc::ChannelKind kind);
// The sign, a blank and the trimmed name ("channel" when nothing remains).
std::string channel_label(const doc::Channel& conversation);
// The name, or "Workspace" when it is blank.
std::string workspace_resource_label(const doc::Workspace& workspace);
// The author's name (the id when no person has it), ": " and the first 72 characters of the
// trimmed text, else the attachment's name, else "Attachment".
std::string message_label(const doc::ChatMessage& message, std::span<const doc::Person> people);
// The emoji, " · " and the count.
std::string reaction_label(const ReactionEntry& reaction);
std::string_view attachment_name(const doc::Attachment& attachment);

// The address with the action "open", under which the search catalog files each kind.
vesk_actions::ActionAddress person_open_address(std::string_view id);
vesk_actions::ActionAddress conversation_open_address(std::string_view id);
vesk_actions::ActionAddress message_open_address(std::string_view id);
vesk_actions::ActionAddress category_open_address(std::string_view id);
vesk_actions::ActionAddress workspace_open_address(std::string_view id);

// The name of the first workspace with the id, or "Workspace".
std::string workspace_label(std::span<const doc::Workspace> workspaces, std::string_view id);
// The first conversation with the id, or null.
const doc::Channel* find_catalog_channel(std::span<const doc::Channel> conversations,
                                         std::string_view id);

}  // namespace chat::actions
