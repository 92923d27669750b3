#pragma once
// The index behind a SearchCatalog and every copy of it. Its operations assume the caller holds
// `mutex` (shared for the const ones, exclusive for the others).
//
// Layout, chosen to stay small for a hundred thousand messages:
// - one slot per entry: its id, title and the ids of its words lie in a byte arena, its group,
//   subtitle and action name in a pool of shared texts;
// - one record per distinct word with the sorted slots of the entries that hold it;
// - grams over the distinct words (not over the entries), so a piece of a word finds the words
//   that hold it and, through them, their entries.
// Numbers in the sorted lists are kept as gaps (PostingList).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

#include "byte_arena.hpp"
#include "flat_index.hpp"
#include "posting_list.hpp"
#include "string_pool.hpp"
#include "vesk_ui/search_catalog.hpp"

namespace vesk_ui {

class SearchIndex {
 public:
  mutable std::shared_mutex mutex;
  // Held by a writer while it waits for `mutex`; readers pass it before taking `mutex`, so a
  // steady stream of queries never keeps a writer (the window) waiting for long.
  mutable std::mutex writer_gate;

  // `words` are the distinct normalised words of the search text.
  UpsertResult upsert(const SearchEntry& entry, std::string_view action_name,
                      std::span<const std::string_view> words);
  bool remove(std::string_view id);

  std::uint64_t revision() const { return revision_; }
  SearchStats stats() const;
  // `words` are the query's distinct words; `query_hash` tells the query's cursors apart.
  SearchPage query(std::span<const std::string_view> words, std::uint64_t query_hash,
                   const std::optional<SearchCursor>& cursor, std::size_t page_size,
                   std::size_t limit) const;

 private:
  struct Slot {
    search_detail::ArenaPlace text;  // the id, the title, then the word ids as gaps
    std::uint32_t id_bytes = 0;
    std::uint32_t title_bytes = 0;
    std::uint32_t word_bytes = 0;
    std::uint32_t group = 0;  // pool numbers
    std::uint32_t subtitle = 0;
    std::uint32_t action = 0;
    std::uint8_t marker = 0;
    std::uint8_t flags = 0;
  };
  static constexpr std::uint8_t kLive = 1;
  static constexpr std::uint8_t kHasMarker = 2;
  static constexpr std::uint8_t kHasTime = 4;

  struct Word {
    search_detail::ArenaPlace text;
    std::uint32_t bytes = 0;
    search_detail::PostingList entries;  // slots
  };

  struct Gram {
    std::uint32_t key = 0;
    search_detail::PostingList words;
  };

  std::string_view id_of(const Slot& slot) const { return arena_.view(slot.text, slot.id_bytes); }
  std::string_view title_of(const Slot& slot) const;
  std::vector<std::uint32_t> word_ids_of(const Slot& slot) const;
  std::string_view word_text(std::uint32_t word) const {
    return word_text_.view(words_[word].text, words_[word].bytes);
  }

  std::optional<std::uint32_t> find_slot(std::string_view id) const;
  std::optional<std::uint32_t> find_word(std::string_view word) const;
  const Gram* find_gram(std::uint32_t key) const;
  std::uint32_t add_word(std::string_view word);

  bool same_content(std::uint32_t slot, const SearchEntry& entry, std::string_view action_name,
                    std::span<const std::string_view> words) const;
  // Writes the entry into the slot and files the slot under its words.
  void fill(std::uint32_t slot, const SearchEntry& entry, std::string_view action_name,
            std::span<const std::string_view> words);
  void unfile(std::uint32_t slot);
  void compact_if_wasteful();

  // Calls f(word id, match) for every word that `query_word` matches, each word once.
  template <class F>
  void for_each_match(std::string_view query_word, F&& f) const;
  SearchHit hit_of(std::uint32_t slot, SearchMatch match) const;

  std::vector<Slot> slots_;
  // Per slot, apart from the slots so that ranking reads a dense array: the entry's time, or
  // the largest value for an entry without one (those rank first).
  std::vector<std::int64_t> recency_;
  search_detail::ByteArena arena_;
  std::size_t dead_bytes_ = 0;  // arena bytes of replaced and removed entries
  search_detail::FlatIndex slot_ids_;
  search_detail::StringPool pool_;

  std::vector<Word> words_;
  search_detail::ByteArena word_text_;
  search_detail::FlatIndex word_ids_;
  std::size_t longest_word_ = 0;

  std::vector<Gram> grams_;
  search_detail::FlatIndex gram_ids_;

  std::size_t live_entries_ = 0;
  std::size_t postings_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace vesk_ui
