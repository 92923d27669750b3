#pragma once

// What the search provider copies from the view to open hits later: the places and people as
// they are, and of each message only what opening it needs, packed into one block of bytes (a
// large workspace has a hundred thousand of them).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/message_records.hpp"
#include "doc/records.hpp"

namespace chat::actions {

class SearchMessages {
 public:
  struct Message {
    std::string_view id;
    std::string_view text;
    std::string_view channel;
    std::optional<std::string_view> parent;
  };

  void reserve(std::size_t messages, std::size_t bytes);
  void add(const doc::ChatMessage& message);
  // The first message with the id.
  std::optional<Message> find(std::string_view id) const;
  std::size_t size() const { return rows_.size(); }

 private:
  struct Row {
    std::size_t at = 0;  // where the id starts; text, channel and parent follow it
    std::uint32_t id = 0;
    std::uint32_t text = 0;
    std::uint32_t channel = 0;
    std::uint32_t parent = 0;
    bool has_parent = false;
  };

  std::string bytes_;
  std::vector<Row> rows_;
};

struct SearchSnapshot {
  std::vector<doc::Workspace> workspaces;
  std::vector<doc::Channel> conversations;
  std::vector<doc::Category> categories;
  SearchMessages messages;
  std::vector<doc::Person> people;
};

}  // namespace chat::actions
