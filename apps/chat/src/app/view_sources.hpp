#pragma once
// What the chat view was last read from: which document and when (its change stamp), the
// selection and local identity it was read for, and for every conversation where each of its
// records came from. The view refresh compares with it and reads again only what changed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/identity.hpp"
#include "app/message_id_index.hpp"
#include "crdt/document.hpp"
#include "doc/message_records.hpp"
#include "doc/message_reread.hpp"
#include "doc/records.hpp"

namespace chat::app {

// One conversation's records: where each came from, how many are top-level, and the people its
// messages name as authors or reacting users, each with the number of records naming them.
struct ConversationSource {
  std::vector<doc::MessageSource> records;
  std::size_t top_level = 0;
  std::map<std::string, std::uint32_t, std::less<>> people;
};

// Where a list of the view was when the refresh left it: a list replaced or resized by anyone
// else since is read again.
struct ListMark {
  const void* data = nullptr;
  std::size_t size = 0;
  template <typename T>
  static ListMark of(const std::vector<T>& list) {
    return {list.data(), list.size()};
  }
  bool operator==(const ListMark&) const = default;
};

struct ViewSources {
  // The document read, and its change stamp when it was read. Nothing is known until `read`.
  const crdt::Document* doc = nullptr;
  crdt::ActorId actor;
  std::uint64_t stamp = 0;
  bool read = false;

  // The selection and identity the view was read for, as the refresh left them.
  std::string current_workspace;
  std::string selected_workspace;
  std::string current_conversation;
  LocalPerson me;
  std::vector<std::string> aliases;
  std::unordered_map<std::string, std::vector<doc::CallParticipant>> participants;

  ListMark workspaces, conversations, categories, people, workspace_people, messages;

  std::map<std::string, ConversationSource, std::less<>> sources;
  std::uint64_t next_version = 0;

  // The conversation whose records the view's messages hold ("" for none), and a number that
  // changes with every change of that list.
  std::string open;
  std::uint64_t open_generation = 0;
  std::size_t open_top_level = 0;
  MessageIdIndex open_ids;

  // Forgets everything: the next refresh reads the whole document.
  void reset() { *this = ViewSources{}; }
  // The sources of the open conversation's records, when `list` is the list the refresh left
  // (else none: someone changed the list since, and nothing about it is known).
  std::optional<std::span<const doc::MessageSource>> open_sources(
      const std::vector<doc::ChatMessage>& list) const;
};

}  // namespace chat::app
