#pragma once
// Reading a conversation's messages again after the document changed, decoding only the
// messages whose maps changed since they were read and keeping every other record as it is.
// The records come out exactly as load_messages gives them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crdt/document.hpp"
#include "doc/message_records.hpp"

namespace chat::doc {

// Where one record was read from.
struct MessageSource {
  std::uint32_t map = 0;      // the message map's object number (crdt::ValueView::object_number)
  std::uint64_t stamp = 0;    // the map's change stamp when it was read
  std::uint64_t version = 0;  // taken from the reader's counter each time the record is read
};

// Told about every record that goes and every record that is read.
class RereadObserver {
 public:
  virtual ~RereadObserver() = default;
  // `old` is about to be replaced or dropped.
  virtual void dropping(const ChatMessage& old) = 0;
  // `record` was just read.
  virtual void read(const ChatMessage& record) = 0;
};

struct RereadResult {
  bool changed = false;   // a record was read anew, added or dropped
  bool appended = false;  // every change was a record added after the last one
};

// What was written under each conversation's message list since a stamp, as the document
// remembers its writes: whether the list's elements were (a message added, removed or
// replaced), and which of its message maps had something written in or under them.
class MessageWrites {
 public:
  struct List {
    bool elements = false;
    std::vector<std::uint32_t> maps;  // object numbers, each once
  };
  // None when the document cannot tell.
  static std::optional<MessageWrites> since(const crdt::Document& doc, std::uint64_t stamp);
  // What was written under the list; null for nothing.
  const List* of(const crdt::Document& doc, std::string_view channel) const;

 private:
  std::unordered_map<std::uint32_t, List> lists_;  // by the list's object number
};

// Brings `records` and `sources` (one per record, as the last call left them; both empty the
// first time) to the messages of `channel` in `doc` now. A record whose map is the same object
// with the same stamp is kept; the rest are decoded. `sources` must come from this document.
// With `writes` (what was written under the list since the records were read) only the maps
// written are looked at, when the list's elements stayed as they were or only had messages
// added after the last; otherwise, and without `writes`, every element is looked at.
RereadResult reread_messages(const crdt::Document& doc, std::string_view channel,
                             std::vector<ChatMessage>& records, std::vector<MessageSource>& sources,
                             std::uint64_t& next_version, RereadObserver& observer,
                             const MessageWrites::List* writes = nullptr);

}  // namespace chat::doc
