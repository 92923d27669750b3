#pragma once
// Where each message of a list is, by id: the first record with an id, found without walking the
// list. The index holds positions only and reads ids from the list it is asked about, which must
// be the list it was built from. It is built when first asked, not when the list changes: a list
// replaced costs nothing until an id is looked up in it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "doc/message_records.hpp"

namespace chat::app {

class MessageIdIndex {
 public:
  // The list changed whole: it is indexed again at the next find.
  void rebuild() { stale_ = true; }
  // Records from `from` on were added after those indexed.
  void add(std::span<const doc::ChatMessage> records, std::size_t from);
  std::optional<std::size_t> find(std::span<const doc::ChatMessage> records,
                                  std::string_view id) const;

 private:
  void index(std::span<const doc::ChatMessage> records) const;
  void place(std::span<const doc::ChatMessage> records, std::uint32_t index) const;

  mutable std::vector<std::uint32_t> slots_;  // a position + 1; 0 is empty
  mutable bool stale_ = true;
};

}  // namespace chat::app
