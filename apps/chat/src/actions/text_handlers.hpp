#pragma once

// The handlers of the text actions: each turns the text a person typed into one encoded action
// (or, for "attach", an encoded operation). They read only what they captured, the clock and
// the random source, so any thread may call them.

#include <string>
#include <vector>

#include "actions/mention_candidates.hpp"
#include "vesk_actions/resource.hpp"

namespace chat::actions {

// SendMessage of the untrimmed text with a new "m_" id, the time now and the mentions found
// among `candidates`.
vesk_actions::TextHandler post_message_handler(std::vector<MentionCandidate> candidates,
                                               std::string channel, std::string local_user);
// RenameChannel to the trimmed text.
vesk_actions::TextHandler rename_channel_handler(std::string channel);
// EditMessage to the untrimmed text, at the time now.
vesk_actions::TextHandler edit_message_handler(std::string channel, std::string message);
// AddReaction of the trimmed text.
vesk_actions::TextHandler react_handler(std::string channel, std::string message,
                                        std::string local_user);
// RenameCategory to the trimmed text.
vesk_actions::TextHandler rename_category_handler(std::string category);
// CreateChannel of a text conversation in no category, named by the trimmed text or
// "new-channel".
vesk_actions::TextHandler new_channel_handler(std::string workspace);
// CreateCategory named by the trimmed text or "New Category".
vesk_actions::TextHandler new_category_handler(std::string workspace);
// ImportAttachment of the trimmed path, encoded under `operation_type`.
vesk_actions::TextHandler attach_handler(std::string channel, std::string operation_type);

}  // namespace chat::actions
