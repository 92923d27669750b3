/*
 * Puts a SearchIndex behind a reader-writer lock. Writes normalise and split their text before
 * locking, then change the index under the exclusive lock, while reads take the shared one. An
 * entry's action text is an encoded ActionAddress behind a fixed prefix, and upsert refuses an
 * entry whose action does not decode or names a resource other than the entry's id.
 */
#include "vesk_ui/search_catalog.hpp"

#include <mutex>
#include <shared_mutex>

#include "search_index.hpp"
#include "vesk_ui/fnv.hpp"
#include "vesk_ui/search_text.hpp"

namespace vesk_ui {
namespace {

// The literal is split so that the hex escape does not take the following letters as more hex
// digits.
constexpr std::string_view kActionPrefix =
    "\x01"
    "action"
    "\x1f";

// A reader that arrives while a writer holds the gate blocks here until that writer has taken the
// mutex.
std::shared_lock<std::shared_mutex> read_lock(const SearchIndex& index) {
  { std::lock_guard gate(index.writer_gate); }
  return std::shared_lock(index.mutex);
}

std::unique_lock<std::shared_mutex> write_lock(const SearchIndex& index) {
  // The gate is held only until the exclusive lock is taken and is released on return.
  std::lock_guard gate(index.writer_gate);
  return std::unique_lock(index.mutex);
}

}  // namespace

std::string search_action_text(const vesk_actions::ActionAddress& address) {
  std::string text(kActionPrefix);
  text += address.encode();
  return text;
}

std::optional<vesk_actions::ActionAddress> search_action_address(std::string_view action_text) {
  if (!action_text.starts_with(kActionPrefix)) return std::nullopt;
  return vesk_actions::ActionAddress::decode(action_text.substr(kActionPrefix.size()));
}

SearchCatalog::SearchCatalog(std::string name)
    : name_(std::make_shared<const std::string>(std::move(name))),
      index_(std::make_shared<SearchIndex>()) {}

UpsertResult SearchCatalog::upsert(SearchEntry entry, std::string_view search_text) {
  std::optional<vesk_actions::ActionAddress> address = search_action_address(entry.action);
  if (!address || address->resource != entry.id) return UpsertResult::Refused;
  // The text is read before the lock is taken: readers wait only for the index to change.
  std::string normalized = normalize_search_text(search_text);
  // The words are views into normalized, which must stay alive until the index call returns.
  std::vector<std::string_view> words = index_tokens(normalized);
  auto lock = write_lock(*index_);
  return index_->upsert(entry, address->action, words);
}

bool SearchCatalog::remove(std::string_view id) {
  auto lock = write_lock(*index_);
  return index_->remove(id);
}

std::uint64_t SearchCatalog::revision() const {
  auto lock = read_lock(*index_);
  return index_->revision();
}

SearchStats SearchCatalog::stats() const {
  auto lock = read_lock(*index_);
  return index_->stats();
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const {
  auto lock = read_lock(*index_);
  return cursor.revision == index_->revision();
}

SearchPage SearchCatalog::query_page(std::string_view query,
                                     const std::optional<SearchCursor>& cursor,
                                     std::size_t page_size, std::size_t limit) const {
  std::string normalized = normalize_search_text(query);
  std::vector<std::string_view> words = search_words(normalized, kMaxQueryWords);
  // Each cursor carries the hash of the normalised query, so a cursor from a different query reads
  // as stale.
  std::uint64_t query_hash = fnv1a64(normalized);
  auto lock = read_lock(*index_);
  return index_->query(words, query_hash, cursor, page_size, limit);
}

}  // namespace vesk_ui
