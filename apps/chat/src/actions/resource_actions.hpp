#pragma once

// The actions each kind of chat resource carries, in the order a surface lists them. Fixed actions
// are snapshots: a "mark-read" count or a "mute" state is the document's when the list is made.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "actions/mention_candidates.hpp"
#include "actions/resource_labels.hpp"
#include "doc/message_records.hpp"
#include "doc/records.hpp"
#include "vesk_actions/resource.hpp"

namespace chat::actions {

std::vector<vesk_actions::ActionSpec> person_actions(const doc::Person& person);
std::vector<vesk_actions::ActionSpec> workspace_actions(const doc::Workspace& workspace);
// `top_level_count` is the conversation's number of top-level messages; "post" finds mentions
// among `candidates`.
std::vector<vesk_actions::ActionSpec> conversation_actions(
    const doc::Channel& conversation, std::int64_t top_level_count, std::string_view local_user,
    std::span<const MentionCandidate> candidates);
std::vector<vesk_actions::ActionSpec> category_actions(const doc::Category& category);
// `participants` are the call's; the local user among them gets the controls, else "join".
std::vector<vesk_actions::ActionSpec> call_actions(
    const doc::Channel& conversation, std::string_view local_user,
    std::span<const doc::CallParticipant> participants);
// `workspace` is the workspace of the message's conversation.
std::vector<vesk_actions::ActionSpec> message_actions(const doc::ChatMessage& message,
                                                      std::string_view workspace,
                                                      std::string_view local_user);
std::vector<vesk_actions::ActionSpec> attachment_actions(const doc::ChatMessage& message,
                                                         std::string_view workspace);
std::vector<vesk_actions::ActionSpec> reaction_actions(const doc::ChatMessage& message,
                                                       std::string_view workspace,
                                                       const ReactionEntry& reaction,
                                                       std::string_view local_user);

}  // namespace chat::actions
