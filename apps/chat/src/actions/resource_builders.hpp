#pragma once

// One chat resource of each kind, with its address, label, actions and children.

#include <span>
#include <string_view>

#include "actions/mention_candidates.hpp"
#include "actions/resource_labels.hpp"
#include "crdt/document.hpp"
#include "doc/message_records.hpp"
#include "doc/records.hpp"
#include "vesk_actions/resource.hpp"

namespace chat::actions {

ReactionEntry reaction_entry(const doc::Reaction& reaction, std::string_view local_user);

vesk_actions::Resource person_resource(const doc::Person& person);
// Without children: the roots add the workspace's conversations and categories.
vesk_actions::Resource workspace_resource(const doc::Workspace& workspace);
// Reads the conversation's top-level message count and, for a voice conversation, its call,
// which becomes the one child.
vesk_actions::Resource conversation_resource(const crdt::Document& doc,
                                             const doc::Channel& conversation,
                                             std::string_view local_user,
                                             std::span<const MentionCandidate> candidates);
vesk_actions::Resource call_resource(const crdt::Document& doc, const doc::Channel& conversation,
                                     std::string_view local_user);
vesk_actions::Resource category_resource(const doc::Category& category);
// Children: the attachment, then one resource per reaction group.
vesk_actions::Resource message_resource(const doc::ChatMessage& message, std::string_view workspace,
                                        std::span<const doc::Person> people,
                                        std::string_view local_user);
vesk_actions::Resource attachment_resource(const doc::ChatMessage& message,
                                           std::string_view workspace);
vesk_actions::Resource reaction_resource(const doc::ChatMessage& message,
                                         std::string_view workspace, const ReactionEntry& reaction,
                                         std::string_view local_user);

}  // namespace chat::actions
