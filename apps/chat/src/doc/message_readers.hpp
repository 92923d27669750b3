#pragma once
// Readers of a conversation's messages and of read counts. They never write and never fail.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/document.hpp"
#include "doc/message_records.hpp"

namespace chat::doc {

// The list holding a conversation's messages; none before its first message.
std::optional<crdt::ObjId> message_list(const crdt::Document& doc, std::string_view channel);

// In stored order; entries that are not maps are skipped.
std::vector<ChatMessage> load_messages(const crdt::Document& doc, std::string_view channel);
// The same into `out`, replacing what it held; its storage is kept, so a window reading a long
// conversation every frame does not allocate it every frame.
void load_messages_into(const crdt::Document& doc, std::string_view channel,
                        std::vector<ChatMessage>& out);
// The message record of one map, as met in its message list.
ChatMessage decode_message(const crdt::Document& doc, const crdt::ValueView& message,
                           std::string_view channel);
// The same into a default record (a new one, or one emptied by clear()), keeping its storage.
void decode_message_into(const crdt::Document& doc, const crdt::ValueView& message,
                         std::string_view channel, ChatMessage& out);

// What changed since a stamp the caller read with crdt::Document::change_stamp(): a reader keeps
// the stamp it built from and reads again only what these name.
//
// Whether messages/<channel> may differ from what it was: any write, merge or load that
// touched the list or anything in it, or replaced or removed it, since `since`. For a
// conversation without a list it is true whenever anything under "messages" changed.
bool conversation_changed_since(const crdt::Document& doc, std::string_view channel,
                                std::uint64_t since);
// The conversations whose message lists changed since `since`, in key order. One whose list
// went away is not among them: it is missing from the messages map.
std::vector<std::string> conversations_changed_since(const crdt::Document& doc,
                                                     std::uint64_t since);

// read/<channel>/<user>, 0 when absent.
std::int64_t read_count(const crdt::Document& doc, std::string_view channel, std::string_view user);
// Served from counts the document keeps, not a walk over the conversation.
std::size_t top_level_message_count(const crdt::Document& doc, std::string_view channel);
// Top-level messages beyond the user's read count; never negative.
std::uint32_t unread_count(const crdt::Document& doc, std::string_view channel,
                           std::string_view user);

}  // namespace chat::doc
