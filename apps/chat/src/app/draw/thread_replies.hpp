#pragma once
// The replies of a thread among a conversation's messages: how many, and when the last came.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/message_records.hpp"

namespace chat::app {

// Whether the message replies to `parent`.
bool is_reply_of(const doc::ChatMessage& message, std::string_view parent);
// How many replies `parent` has, and when the last came (none without replies).
std::size_t reply_count(std::span<const doc::ChatMessage> messages, std::string_view parent);
std::optional<std::int64_t> latest_reply_ts(std::span<const doc::ChatMessage> messages,
                                            std::string_view parent);

// Reply counts, the latest reply time and the first reply authors of each parent, counted once
// per frame; the texts are the messages' own.
struct ReplyStats {
  std::size_t count = 0;
  std::int64_t latest_ts = 0;
  std::vector<std::string_view> authors;  // the first kShownReplyAuthors distinct ones, in order
};
inline constexpr std::size_t kShownReplyAuthors = 3;
using ReplyIndex = std::unordered_map<std::string_view, ReplyStats>;
ReplyIndex index_replies(std::span<const doc::ChatMessage> messages);

// "1 reply", "4 replies".
std::string reply_count_label(std::size_t count);

}  // namespace chat::app
