#pragma once
// The toolkit's search catalog: entries that name a resource and how to open it, indexed by the
// words of a search text, answering queries in pages.
//
// Matching. The query and every search text go through normalize_search_text. An entry matches
// when each distinct word of the query (the first kMaxQueryWords of them) matches one of its
// words, in one of three ways, strongest first:
//   exact   the same word;
//   prefix  a word that begins with the query word;
//   gram    a word that holds the query word elsewhere; only for query words of three bytes
//           or more, so "ab" finds "abacus" but not "crab".
// Ranking. Entries are ordered by
//   1. the weakest way any query word matched (all exact first, then those whose weakest match
//      is a prefix, then those with a gram match);
//   2. the sum over the query words of their ways (exact 0, prefix 1, gram 2), fewer first;
//   3. entries without a time (places, people) before timed ones (messages), timed ones newest
//      first;
//   4. the order in which entries were first added.
// The order is total, so pages of one revision never repeat or skip an entry.
//
// Threads. Copies of a catalog share one index behind a reader-writer lock: upsert and remove
// take it for writing, queries and stats for reading, so any thread may query while another
// changes the catalog, and every answer is made from one revision.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_actions/address.hpp"

namespace vesk_ui {

// What a search shows for one entry and how the entry is opened.
struct SearchEntry {
  std::string id;  // the resource address; one entry per id
  std::string title;
  std::string group;  // the label of the group shown around the hit
  std::string subtitle;
  std::optional<std::uint8_t> marker;
  // search_action_text of the address {id, action}; an entry without one is not added.
  std::string action;
  // Whole seconds; orders equal matches, newest first. None for entries without a time.
  std::optional<std::int64_t> time;
  bool operator==(const SearchEntry&) const = default;
};

// The action text of an entry: the byte 0x01, "action", the byte 0x1f, the encoded address.
std::string search_action_text(const vesk_actions::ActionAddress& address);
// The address inside an action text; none for any other text.
std::optional<vesk_actions::ActionAddress> search_action_address(std::string_view action_text);

enum class SearchMatch : std::uint8_t { Exact = 0, Prefix = 1, Gram = 2 };

struct SearchHit {
  SearchEntry entry;
  SearchMatch match = SearchMatch::Exact;  // the weakest way a query word matched
  bool operator==(const SearchHit&) const = default;
};

// Where the next page of a query starts. Only good for the query and the revision it was made
// for.
struct SearchCursor {
  std::uint64_t revision = 0;
  std::uint64_t query = 0;  // the FNV-1a hash of the normalised query
  std::size_t offset = 0;   // hits delivered before it
  bool operator==(const SearchCursor&) const = default;
};

struct SearchPage {
  std::vector<SearchHit> hits;
  // Where the following page starts; none when this page is the last one.
  std::optional<SearchCursor> next;
  // The number of matching entries, at most the query's limit.
  std::size_t total = 0;
  // The cursor given was made for another query or an older revision: nothing was delivered and
  // the caller starts again without a cursor.
  bool stale = false;
};

struct SearchStats {
  std::size_t entries = 0;
  std::size_t words = 0;     // distinct words, those no entry holds any more included
  std::size_t grams = 0;     // distinct gram keys
  std::size_t postings = 0;  // (word, entry) pairs
  std::uint64_t revision = 0;
  std::size_t bytes = 0;  // memory the index holds, counted by capacity
};

enum class UpsertResult : std::uint8_t {
  Added,
  Replaced,
  Unchanged,  // an entry with this id had equal content; nothing changed
  Refused,    // no action address, or one whose resource is not the entry's id
};

// Query words beyond this many distinct ones are ignored.
inline constexpr std::size_t kMaxQueryWords = 32;

class SearchIndex;

class SearchCatalog {
 public:
  explicit SearchCatalog(std::string name);

  const std::string& name() const { return *name_; }

  // Adds the entry, or replaces the one with its id. Equal content (the same entry and the same
  // normalised words of the search text) changes nothing; anything else moves the revision on.
  UpsertResult upsert(SearchEntry entry, std::string_view search_text);
  // True when an entry was removed; the revision moves on then.
  bool remove(std::string_view id);

  // Grows by one with every change.
  std::uint64_t revision() const;
  SearchStats stats() const;
  // The catalog has not changed since the cursor was made.
  bool cursor_is_current(const SearchCursor& cursor) const;
  // At most `page_size` hits, starting after the cursor (none: at the first hit), of the first
  // `limit` matching entries. A page size or limit of 0 gives an empty page without a next
  // cursor, and so does a query without words.
  SearchPage query_page(std::string_view query, const std::optional<SearchCursor>& cursor,
                        std::size_t page_size, std::size_t limit) const;

 private:
  std::shared_ptr<const std::string> name_;
  std::shared_ptr<SearchIndex> index_;
};

}  // namespace vesk_ui
