/*
 * Builds each ChatAction alternative from borrowed string views and copies every text into an
 * owned std::string, so the returned action never refers to the caller's buffers. Each function
 * wraps one chat_action struct in a ChatAction by positional brace initialisation, so the argument
 * order must match the struct's member order. Timestamps, counts, flags and the channel kind pass
 * through unchanged. Optional and vector arguments arrive by value and are moved in: an lvalue
 * argument costs one copy and a temporary costs none.
 */
#include "actions/action_constructors.hpp"

#include <utility>

namespace chat::actions {
namespace {

namespace A = chat_action;

// Copies the viewed characters, so the view may point into a temporary; an empty view gives an
// empty string.
std::string owned(std::string_view text) {
  return std::string(text);
}

}  // namespace

ChatAction send_message_action(std::string_view channel, std::string_view id,
                               std::string_view author, std::int64_t ts, std::string_view text,
                               std::optional<std::string> parent,
                               std::optional<Attachment> attachment,
                               std::vector<Mention> mentions) {
  // parent, attachment and mentions are moved out of the by-value parameters, while the viewed
  // texts are copied.
  return {A::SendMessage{owned(channel), owned(id), owned(author), ts, owned(text),
                         std::move(parent), std::move(attachment), std::move(mentions),
                         std::nullopt}};
}

ChatAction edit_message_action(std::string_view channel, std::string_view id, std::string_view text,
                               std::int64_t ts) {
  return {A::EditMessage{owned(channel), owned(id), owned(text), ts}};
}

ChatAction delete_message_action(std::string_view channel, std::string_view id) {
  return {A::DeleteMessage{owned(channel), owned(id)}};
}

ChatAction add_reaction_action(std::string_view channel, std::string_view msg,
                               std::string_view emoji, std::string_view user) {
  return {A::AddReaction{owned(channel), owned(msg), owned(emoji), owned(user)}};
}

ChatAction remove_reaction_action(std::string_view channel, std::string_view msg,
                                  std::string_view emoji, std::string_view user) {
  return {A::RemoveReaction{owned(channel), owned(msg), owned(emoji), owned(user)}};
}

ChatAction pin_message_action(std::string_view channel, std::string_view msg, bool pinned) {
  // One constructor serves both directions: pinned=false builds the unpin action that
  // resource_actions offers for a message that is already pinned.
  return {A::PinMessage{owned(channel), owned(msg), pinned}};
}

ChatAction create_channel_action(std::string_view workspace, std::string_view category,
                                 std::string_view id, std::string_view name, ChannelKind kind) {
  return {A::CreateChannel{owned(workspace), owned(category), owned(id), owned(name), kind}};
}

ChatAction create_category_action(std::string_view workspace, std::string_view id,
                                  std::string_view name) {
  return {A::CreateCategory{owned(workspace), owned(id), owned(name)}};
}

ChatAction rename_category_action(std::string_view id, std::string_view name) {
  return {A::RenameCategory{owned(id), owned(name)}};
}

ChatAction delete_category_action(std::string_view id) {
  return {A::DeleteCategory{owned(id)}};
}

ChatAction set_category_collapsed_action(std::string_view id, bool collapsed) {
  // The flag is stored as given: true collapses and false expands, and contexts.cpp titles it the
  // same way.
  return {A::SetCategoryCollapsed{owned(id), collapsed}};
}

ChatAction reorder_channel_action(std::string_view id, bool up) {
  // up=true is titled "Move channel up" and false "Move channel down"; no step size is carried.
  return {A::ReorderChannel{owned(id), up}};
}

ChatAction rename_channel_action(std::string_view id, std::string_view name) {
  return {A::RenameChannel{owned(id), owned(name)}};
}

ChatAction delete_channel_action(std::string_view id) {
  return {A::DeleteChannel{owned(id)}};
}

ChatAction archive_channel_action(std::string_view id, bool archived) {
  return {A::ArchiveChannel{owned(id), archived}};
}

ChatAction mark_read_action(std::string_view channel, std::string_view user, std::int64_t count) {
  // count is stored as given, with no range check; resource_actions passes the conversation's
  // top-level message count.
  return {A::MarkRead{owned(channel), owned(user), count}};
}

ChatAction join_call_action(std::string_view channel, std::string_view user) {
  return {A::JoinCall{owned(channel), owned(user)}};
}

ChatAction leave_call_action(std::string_view channel, std::string_view user) {
  return {A::LeaveCall{owned(channel), owned(user)}};
}

ChatAction set_call_state_action(std::string_view channel, std::string_view user, bool muted,
                                 bool deafened, bool audio_only) {
  // The first flag is derived from muted, not passed in: muted=true stores false then true, and
  // muted=false stores true then false. deafened and audio_only pass through unchanged.
  return {A::SetCallState{owned(channel), owned(user), !muted, muted, deafened, audio_only}};
}

ChatAction set_screen_share_action(std::string_view channel, std::string_view user, bool sharing) {
  // sharing=true starts presenting and false stops it, the same titles contexts.cpp shows.
  return {A::SetScreenShare{owned(channel), owned(user), sharing}};
}

ChatAction set_call_ticket_action(std::string_view channel, std::string_view user,
                                  std::string_view ticket) {
  // The ticket text is copied as is; nothing here parses or checks it.
  return {A::SetCallTicket{owned(channel), owned(user), owned(ticket)}};
}

}  // namespace chat::actions
