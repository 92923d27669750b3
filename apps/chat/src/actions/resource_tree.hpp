#pragma once

// The chat's action-resource tree: the roots the toolkit lists, and the one resource behind an
// address. Both are read from the document on every call; nothing is kept between calls.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/mention_candidates.hpp"
#include "crdt/document.hpp"
#include "doc/message_records.hpp"
#include "doc/records.hpp"
#include "vesk_actions/resource.hpp"

namespace chat::actions {

// What the resources take from the window for one call.
struct ResourceSnapshot {
  std::string local_user;
  std::string current_workspace;  // listed first among the roots
  // Offered to the "post" action of a conversation found by address.
  std::vector<MentionCandidate> mention_candidates;
};

// At most 8 workspaces, the current one first, with their conversations (archived ones too) and
// categories, 72 of these resources in all counted in that order; then "chat.people" with the
// first 23 people. The conversations' "post" actions offer every person of the document as a
// mention.
std::vector<vesk_actions::Resource> root_resources(const crdt::Document& doc,
                                                   const ResourceSnapshot& snapshot);

// The resource behind an address, or none. The address's prefix alone decides which kind is
// looked for; an id that names nothing of that kind answers none.
std::optional<vesk_actions::Resource> resource_for(const crdt::Document& doc,
                                                   const ResourceSnapshot& snapshot,
                                                   std::string_view address);

struct FoundMessage {
  doc::ChatMessage message;
  doc::Channel conversation;
};

// The first message with the id, searching the conversations in list order.
std::optional<FoundMessage> find_message_by_id(const crdt::Document& doc, std::string_view id);

}  // namespace chat::actions
