#pragma once
// The messages of every conversation of the view, one conversation after the other, read like a
// list of records. Each conversation's records are held on their own, so that reading one
// conversation again moves none of the others, and the open conversation's records are the
// view's own list of messages rather than a second copy of it.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/message_records.hpp"

namespace chat::app {

class AllMessages {
  struct Segment {
    std::string conversation;
    std::vector<doc::ChatMessage> records;  // empty for the open conversation
    bool open = false;
  };

 public:
  using value_type = doc::ChatMessage;
  using size_type = std::size_t;
  using reference = const doc::ChatMessage&;
  using const_reference = const doc::ChatMessage&;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = doc::ChatMessage;
    using difference_type = std::ptrdiff_t;
    using pointer = const doc::ChatMessage*;
    using reference = const doc::ChatMessage&;

    const_iterator() = default;
    reference operator*() const { return (*records_)[at_]; }
    pointer operator->() const { return &(*records_)[at_]; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return owner_ == other.owner_ && segment_ == other.segment_ && at_ == other.at_;
    }

   private:
    friend class AllMessages;
    const_iterator(const AllMessages* owner, std::size_t segment);
    // Moves on to the first record at or after the current segment.
    void settle();

    const AllMessages* owner_ = nullptr;
    std::size_t segment_ = 0;
    std::size_t at_ = 0;
    const std::vector<doc::ChatMessage>* records_ = nullptr;
  };
  using iterator = const_iterator;

  AllMessages() = default;
  AllMessages(const AllMessages& other);
  AllMessages& operator=(const AllMessages& other);
  AllMessages(AllMessages&&) noexcept = default;
  AllMessages& operator=(AllMessages&&) noexcept = default;

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, segments_.size()); }

  // A list of its own, as the search catalog takes it.
  operator std::vector<doc::ChatMessage>() const;
  friend bool operator==(const AllMessages& a, const std::vector<doc::ChatMessage>& b);
  friend bool operator==(const AllMessages& a, const AllMessages& b);

  // ---- For the view refresh.

  // The list the open conversation's part reads from (null: none).
  void point_open_at(const std::vector<doc::ChatMessage>* open) { open_ = open; }
  // One part per conversation, in this order: a conversation that had a part keeps it (and its
  // records), a new one gets an empty part, and parts of conversations not named are dropped.
  void arrange(const std::vector<std::string_view>& conversations);
  // A conversation's own records (empty while it is the open one), or null when it has no part.
  std::vector<doc::ChatMessage>* part(std::string_view conversation);
  // The conversation whose part reads from the open list; empty for none.
  void set_open(std::string_view conversation);

 private:
  const std::vector<doc::ChatMessage>& records_in(const Segment& segment) const {
    return segment.open && open_ ? *open_ : segment.records;
  }
  Segment* segment_of(std::string_view conversation);
  void index_parts();

  std::vector<Segment> segments_;
  // Each conversation's part by name (the names are the parts' own).
  std::unordered_map<std::string_view, std::size_t> index_;
  const std::vector<doc::ChatMessage>* open_ = nullptr;
};

}  // namespace chat::app
