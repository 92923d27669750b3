/*
 * Keeps one Segment per conversation and reads them in order as one forward sequence of records.
 * The iterator walks segment by segment, skipping empty ones. A segment marked open reads from the
 * list given to point_open_at instead of its own records. index_ maps each name, viewed in the
 * segment's own string, to its position, and is rebuilt after every copy and arrange.
 */
#include "app/all_messages.hpp"

#include <algorithm>
#include <utility>

namespace chat::app {

AllMessages::const_iterator::const_iterator(const AllMessages* owner, std::size_t segment)
    : owner_(owner), segment_(segment) {
  settle();
}

// Skips segments with no record left. Example: parts of sizes 0 and 2 make begin land on segment
// 1, at 0. Past the last segment, records_ becomes null and at_ 0, so the iterator equals end().
void AllMessages::const_iterator::settle() {
  const std::vector<Segment>& segments = owner_->segments_;
  while (segment_ < segments.size()) {
    records_ = &owner_->records_in(segments[segment_]);
    if (at_ < records_->size()) return;
    ++segment_;
    at_ = 0;
  }
  records_ = nullptr;
  at_ = 0;
}

AllMessages::const_iterator& AllMessages::const_iterator::operator++() {
  ++at_;
  settle();
  return *this;
}

// index_ holds views into the source's strings, so it is rebuilt here rather than copied. open_ is
// copied, so both objects read the same open list.
AllMessages::AllMessages(const AllMessages& other)
    : segments_(other.segments_), open_(other.open_) {
  index_parts();
}

AllMessages& AllMessages::operator=(const AllMessages& other) {
  if (this == &other) return *this;
  segments_ = other.segments_;
  open_ = other.open_;
  index_parts();
  return *this;
}

void AllMessages::index_parts() {
  index_.clear();
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    // A repeated name: the first part.
    index_.emplace(segments_[i].conversation, i);
  }
}

std::size_t AllMessages::size() const {
  std::size_t total = 0;
  for (const Segment& s : segments_) total += records_in(s).size();
  return total;
}

AllMessages::operator std::vector<doc::ChatMessage>() const {
  std::vector<doc::ChatMessage> out;
  out.reserve(size());
  for (const Segment& s : segments_) {
    const std::vector<doc::ChatMessage>& records = records_in(s);
    out.insert(out.end(), records.begin(), records.end());
  }
  return out;
}

bool operator==(const AllMessages& a, const std::vector<doc::ChatMessage>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const AllMessages& a, const AllMessages& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

AllMessages::Segment* AllMessages::segment_of(std::string_view conversation) {
  auto it = index_.find(conversation);
  return it == index_.end() ? nullptr : &segments_[it->second];
}

// Example: parts [a, b] and conversations [b, c, b] give had = [1, none, none]. The result is b's
// old part, then a new c, then a new empty b, and the index maps b to 0. A moved part keeps its
// open flag.
void AllMessages::arrange(const std::vector<std::string_view>& conversations) {
  const bool unchanged =
      conversations.size() == segments_.size() &&
      std::equal(conversations.begin(), conversations.end(), segments_.begin(),
                 [](std::string_view c, const Segment& s) { return c == s.conversation; });
  if (unchanged) return;
  // Which part each conversation had, found before any is moved; a repeated name gets a part of
  // its own.
  std::vector<std::size_t> had(conversations.size(), segments_.size());
  std::vector<bool> taken(segments_.size(), false);
  for (std::size_t i = 0; i < conversations.size(); ++i) {
    auto it = index_.find(conversations[i]);
    if (it != index_.end() && !taken[it->second]) {
      had[i] = it->second;
      taken[it->second] = true;
    }
  }
  std::vector<Segment> arranged(conversations.size());
  for (std::size_t i = 0; i < conversations.size(); ++i) {
    if (had[i] < segments_.size()) {
      arranged[i] = std::move(segments_[had[i]]);
    } else {
      arranged[i].conversation.assign(conversations[i]);
    }
  }
  segments_ = std::move(arranged);
  index_parts();
}

std::vector<doc::ChatMessage>* AllMessages::part(std::string_view conversation) {
  Segment* s = segment_of(conversation);
  return s ? &s->records : nullptr;
}

// At most one part ends up open; a name with no part leaves none open.
void AllMessages::set_open(std::string_view conversation) {
  for (Segment& s : segments_) s.open = false;
  if (Segment* s = segment_of(conversation)) s->open = true;
}


}  // namespace chat::app
