/*
 * Finds the replies to a parent by comparing each message's optional parent id. The replies are
 * summed up either per parent on demand (count, latest time) or for every parent in one pass with
 * index_replies. The index's keys and authors are string views into the messages, so it must not
 * outlive the messages it was built from.
 */
#include "app/draw/thread_replies.hpp"

#include <algorithm>

namespace chat::app {

bool is_reply_of(const doc::ChatMessage& message, std::string_view parent) {
  // A message without a parent is never a reply.
  return message.parent && *message.parent == parent;
}

std::size_t reply_count(std::span<const doc::ChatMessage> messages, std::string_view parent) {
  return static_cast<std::size_t>(std::count_if(
      messages.begin(), messages.end(), [&](const auto& m) { return is_reply_of(m, parent); }));
}

std::optional<std::int64_t> latest_reply_ts(std::span<const doc::ChatMessage> messages,
                                            std::string_view parent) {
  std::optional<std::int64_t> latest;
  for (const doc::ChatMessage& m : messages) {
    // value_or(m.ts) seeds the first match with its own time, so the max needs no sentinel value.
    if (is_reply_of(m, parent)) latest = std::max(latest.value_or(m.ts), m.ts);
  }
  return latest;
}

ReplyIndex index_replies(std::span<const doc::ChatMessage> messages) {
  ReplyIndex index;
  for (const doc::ChatMessage& m : messages) {
    if (!m.parent) continue;
    ReplyStats& stats = index[*m.parent];
    // The first reply sets latest_ts outright, since the default 0 could exceed negative
    // timestamps.
    stats.latest_ts = stats.count == 0 ? m.ts : std::max(stats.latest_ts, m.ts);
    ++stats.count;
    // Authors keep first-seen order. A repeated author, or any new author once kShownReplyAuthors
    // are held, is skipped, but count still grows.
    if (stats.authors.size() < kShownReplyAuthors &&
        std::find(stats.authors.begin(), stats.authors.end(), m.author) == stats.authors.end()) {
      stats.authors.push_back(m.author);
    }
  }
  return index;
}

std::string reply_count_label(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " reply" : " replies");
}

}  // namespace chat::app
