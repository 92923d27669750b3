/*
 * Declares one constructor per ChatAction change. Each takes the ids of the resource concerned
 * first and the new values after them, and returns an action that owns copies of all its texts.
 * Callers may therefore pass views into temporary strings, because no view is kept after the call
 * returns.
 */
#pragma once

// ChatAction values from borrowed texts, shared by the resource actions and the window's command
// handlers so that both build each change the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/chat_action.hpp"

namespace chat::actions {

// The reference is always none.
ChatAction send_message_action(std::string_view channel, std::string_view id,
                               std::string_view author, std::int64_t ts, std::string_view text,
                               std::optional<std::string> parent,
                               std::optional<Attachment> attachment, std::vector<Mention> mentions);
// id names the message and text is its new content; ts is stored unchanged, with no check of its
// unit or sign.
ChatAction edit_message_action(std::string_view channel, std::string_view id, std::string_view text,
                               std::int64_t ts);
ChatAction delete_message_action(std::string_view channel, std::string_view id);
ChatAction add_reaction_action(std::string_view channel, std::string_view msg,
                               std::string_view emoji, std::string_view user);
ChatAction remove_reaction_action(std::string_view channel, std::string_view msg,
                                  std::string_view emoji, std::string_view user);
// pinned selects pin (true) or unpin (false), so one function covers both directions.
ChatAction pin_message_action(std::string_view channel, std::string_view msg, bool pinned);
// category places the new channel in the workspace, and kind is stored unchanged.
ChatAction create_channel_action(std::string_view workspace, std::string_view category,
                                 std::string_view id, std::string_view name, ChannelKind kind);
ChatAction create_category_action(std::string_view workspace, std::string_view id,
                                  std::string_view name);
ChatAction rename_category_action(std::string_view id, std::string_view name);
ChatAction delete_category_action(std::string_view id);
ChatAction set_category_collapsed_action(std::string_view id, bool collapsed);
// up chooses the direction: true moves up and false moves down, as the titles in contexts.cpp read
// it.
ChatAction reorder_channel_action(std::string_view id, bool up);
ChatAction rename_channel_action(std::string_view id, std::string_view name);
ChatAction delete_channel_action(std::string_view id);
ChatAction archive_channel_action(std::string_view id, bool archived);
// count is stored as given, with no check that it is non-negative.
ChatAction mark_read_action(std::string_view channel, std::string_view user, std::int64_t count);
ChatAction join_call_action(std::string_view channel, std::string_view user);
ChatAction leave_call_action(std::string_view channel, std::string_view user);
// Talking follows the microphone: a muted participant is never talking.
ChatAction set_call_state_action(std::string_view channel, std::string_view user, bool muted,
                                 bool deafened, bool audio_only);
// sharing=true starts presenting and false stops it.
ChatAction set_screen_share_action(std::string_view channel, std::string_view user, bool sharing);
// `ticket` is the JSON text of the user's media endpoint address.
ChatAction set_call_ticket_action(std::string_view channel, std::string_view user,
                                  std::string_view ticket);

}  // namespace chat::actions
