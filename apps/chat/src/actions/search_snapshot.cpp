/*
 * Packs each message's id, text, channel and parent end to end into one string and keeps one row
 * of offset and lengths per message; find walks the rows in order and cuts views back out of that
 * string. The views it returns point into bytes_, so an add that grows the string may move them.
 */
#include "actions/search_snapshot.hpp"

namespace chat::actions {
namespace {

std::uint32_t length_of(std::string_view text) {
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace

void SearchMessages::reserve(std::size_t messages, std::size_t bytes) {
  rows_.reserve(messages);
  bytes_.reserve(bytes);
}

void SearchMessages::add(const doc::ChatMessage& message) {
  std::string_view parent = message.parent ? std::string_view(*message.parent) : "";
  // at is taken before appending, so it marks where the id starts. Example: on empty bytes, id
  // "m1", text "hi", channel "c" and no parent give row {0, 2, 2, 1, 0, false} and bytes "m1hic".
  rows_.push_back({bytes_.size(), length_of(message.id), length_of(message.text),
                   length_of(message.channel), length_of(parent), message.parent.has_value()});
  bytes_ += message.id;
  bytes_ += message.text;
  bytes_ += message.channel;
  bytes_ += parent;
}

std::optional<SearchMessages::Message> SearchMessages::find(std::string_view id) const {
  std::string_view all(bytes_);
  for (const Row& row : rows_) {
    if (all.substr(row.at, row.id) != id) continue;
    std::size_t at = row.at + row.id;
    Message m{all.substr(row.at, row.id), all.substr(at, row.text),
              all.substr(at + row.text, row.channel), std::nullopt};
    if (row.has_parent) m.parent = all.substr(at + row.text + row.channel, row.parent);
    return m;
  }
  return std::nullopt;
}

}  // namespace chat::actions
