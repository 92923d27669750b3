/*
 * Holds the index's write path and its accounting. Lookups find candidates by hash and confirm
 * them against stored text. New words are added together with their grams, and an entry's slot is
 * filed under its words or unfiled from them. The arena is rewritten once dead bytes pile up. An
 * upsert either finds identical content and changes nothing, refiles an existing slot in place, or
 * appends a new slot, and each change bumps the revision. Slot numbers stay fixed through replace,
 * remove and compaction, because word lists and recency_ index by them.
 */
#include "search_index.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "vesk_ui/fnv.hpp"
#include "vesk_ui/search_text.hpp"

namespace vesk_ui {

using search_detail::decode_gaps;
using search_detail::encode_gaps;

namespace {

std::uint64_t gram_hash(std::uint32_t key) {
  // The key's bytes, in native order, feed the same hash that texts use.
  char bytes[sizeof key];
  std::memcpy(bytes, &key, sizeof key);
  return fnv1a64(std::string_view(bytes, sizeof bytes));
}

constexpr std::int64_t kUntimed = std::numeric_limits<std::int64_t>::max();

// Below this much garbage the arena is not worth rewriting.
constexpr std::size_t kCompactAfterDeadBytes = std::size_t{1} << 20;

}  // namespace

// The arena holds the id, the title and then the coded word ids, so the title starts id_bytes in.
std::string_view SearchIndex::title_of(const Slot& slot) const {
  return arena_.view(slot.text, std::size_t{slot.id_bytes} + slot.title_bytes)
      .substr(slot.id_bytes);
}

std::vector<std::uint32_t> SearchIndex::word_ids_of(const Slot& slot) const {
  std::size_t before = std::size_t{slot.id_bytes} + slot.title_bytes;
  return decode_gaps(arena_.view(slot.text, before + slot.word_bytes).substr(before));
}

std::optional<std::uint32_t> SearchIndex::find_slot(std::string_view id) const {
  // Equal hashes are settled by comparing the slot's stored id with the one sought.
  return slot_ids_.find(fnv1a64(id), [&](std::uint32_t s) { return id_of(slots_[s]) == id; });
}

std::optional<std::uint32_t> SearchIndex::find_word(std::string_view word) const {
  return word_ids_.find(fnv1a64(word), [&](std::uint32_t w) { return word_text(w) == word; });
}

const SearchIndex::Gram* SearchIndex::find_gram(std::uint32_t key) const {
  auto at = gram_ids_.find(gram_hash(key), [&](std::uint32_t g) { return grams_[g].key == key; });
  return at ? &grams_[*at] : nullptr;
}

std::uint32_t SearchIndex::add_word(std::string_view word) {
  // A new word takes the next id, larger than every id before it, so inserting it into each gram's
  // list always takes the append path.
  auto id = static_cast<std::uint32_t>(words_.size());
  words_.push_back({word_text_.append({word}), static_cast<std::uint32_t>(word.size()), {}});
  word_ids_.insert(fnv1a64(word), id);
  // longest_word_ lets a query skip any query word longer than every word added so far.
  longest_word_ = std::max(longest_word_, word.size());
  for (std::uint32_t key : index_grams(word)) {
    auto gram =
        gram_ids_.find(gram_hash(key), [&](std::uint32_t g) { return grams_[g].key == key; });
    if (!gram) {
      gram = static_cast<std::uint32_t>(grams_.size());
      grams_.push_back({key, {}});
      gram_ids_.insert(gram_hash(key), *gram);
    }
    grams_[*gram].words.insert(id);
  }
  return id;
}

bool SearchIndex::same_content(std::uint32_t slot_number, const SearchEntry& entry,
                               std::string_view action_name,
                               std::span<const std::string_view> words) const {
  const Slot& slot = slots_[slot_number];
  bool has_marker = slot.flags & kHasMarker;
  bool has_time = slot.flags & kHasTime;
  // A marker or time is compared only when its flag says it is present.
  if (title_of(slot) != entry.title || pool_.at(slot.group) != entry.group ||
      pool_.at(slot.subtitle) != entry.subtitle || pool_.at(slot.action) != action_name ||
      has_marker != entry.marker.has_value() || has_time != entry.time.has_value() ||
      (has_marker && slot.marker != *entry.marker) ||
      (has_time && recency_[slot_number] != *entry.time)) {
    return false;
  }
  std::vector<std::uint32_t> ids;
  ids.reserve(words.size());
  for (std::string_view word : words) {
    auto id = find_word(word);
    // A word that was never indexed cannot be among the slot's words, so the content differs.
    if (!id) return false;
    ids.push_back(*id);
  }
  // Sorting puts the ids in the stored order; the words are distinct, so equal vectors mean the
  // same set of words.
  std::sort(ids.begin(), ids.end());
  return ids == word_ids_of(slot);
}

void SearchIndex::fill(std::uint32_t slot_number, const SearchEntry& entry,
                       std::string_view action_name, std::span<const std::string_view> words) {
  std::vector<std::uint32_t> ids;
  ids.reserve(words.size());
  for (std::string_view word : words) {
    auto id = find_word(word);
    ids.push_back(id ? *id : add_word(word));
  }
  std::sort(ids.begin(), ids.end());
  std::string coded = encode_gaps(ids);

  Slot& slot = slots_[slot_number];
  // The id, title and coded ids share one arena place and are read back by their lengths.
  slot.text = arena_.append({entry.id, entry.title, coded});
  slot.id_bytes = static_cast<std::uint32_t>(entry.id.size());
  slot.title_bytes = static_cast<std::uint32_t>(entry.title.size());
  slot.word_bytes = static_cast<std::uint32_t>(coded.size());
  slot.group = pool_.intern(entry.group);
  slot.subtitle = pool_.intern(entry.subtitle);
  slot.action = pool_.intern(action_name);
  slot.marker = entry.marker.value_or(0);
  recency_[slot_number] = entry.time.value_or(kUntimed);
  slot.flags = kLive | (entry.marker ? kHasMarker : 0) | (entry.time ? kHasTime : 0);
  // For a new slot, which has the largest number, each word list appends; refilling an older slot
  // re-codes every list it lands in the middle of.
  for (std::uint32_t id : ids) words_[id].entries.insert(slot_number);
  postings_ += ids.size();
}

void SearchIndex::unfile(std::uint32_t slot_number) {
  Slot& slot = slots_[slot_number];
  std::vector<std::uint32_t> ids = word_ids_of(slot);
  // The word records and their grams stay, even when a list becomes empty.
  for (std::uint32_t id : ids) words_[id].entries.erase(slot_number);
  postings_ -= ids.size();
  // The old arena bytes are only counted here; fill then appends fresh ones.
  dead_bytes_ += std::size_t{slot.id_bytes} + slot.title_bytes + slot.word_bytes;
}

UpsertResult SearchIndex::upsert(const SearchEntry& entry, std::string_view action_name,
                                 std::span<const std::string_view> words) {
  std::optional<std::uint32_t> existing = find_slot(entry.id);
  // Identical content keeps the revision, so cursors issued earlier stay current.
  if (existing && same_content(*existing, entry, action_name, words)) {
    return UpsertResult::Unchanged;
  }
  ++revision_;
  if (existing) {
    unfile(*existing);
    fill(*existing, entry, action_name, words);
    compact_if_wasteful();
    return UpsertResult::Replaced;
  }
  auto slot = static_cast<std::uint32_t>(slots_.size());
  slots_.emplace_back();
  // recency_ grows together with slots_, so that fill can write the new slot's time.
  recency_.push_back(kUntimed);
  fill(slot, entry, action_name, words);
  slot_ids_.insert(fnv1a64(entry.id), slot);
  ++live_entries_;
  return UpsertResult::Added;
}

bool SearchIndex::remove(std::string_view id) {
  std::optional<std::uint32_t> slot = find_slot(id);
  if (!slot) return false;
  ++revision_;
  unfile(*slot);
  // The match is by slot number, so another id with the same hash stays filed.
  slot_ids_.erase(fnv1a64(id), [&](std::uint32_t s) { return s == *slot; });
  // The slot stays, empty, so that the slots after it keep their numbers.
  slots_[*slot].flags = 0;
  slots_[*slot].id_bytes = slots_[*slot].title_bytes = slots_[*slot].word_bytes = 0;
  --live_entries_;
  compact_if_wasteful();
  return true;
}

void SearchIndex::compact_if_wasteful() {
  // Compaction needs at least 1 MiB dead and at least half of the arena dead: 1.5 MiB dead of 3
  // MiB compacts, 1 MiB dead of 3 MiB does not.
  if (dead_bytes_ < kCompactAfterDeadBytes || dead_bytes_ * 2 < arena_.used_bytes()) return;
  search_detail::ByteArena fresh;
  for (Slot& slot : slots_) {
    // Removed slots have their flags cleared and are not copied.
    if (!(slot.flags & kLive)) continue;
    std::size_t length = std::size_t{slot.id_bytes} + slot.title_bytes + slot.word_bytes;
    slot.text = fresh.append({arena_.view(slot.text, length)});
  }
  arena_ = std::move(fresh);
  dead_bytes_ = 0;
}

SearchStats SearchIndex::stats() const {
  SearchStats stats;
  stats.entries = live_entries_;
  stats.words = words_.size();
  stats.grams = grams_.size();
  stats.postings = postings_;
  stats.revision = revision_;
  // Capacities are summed, not sizes, so reserved room counts as used memory.
  std::size_t bytes =
      slots_.capacity() * sizeof(Slot) + arena_.capacity_bytes() + slot_ids_.capacity_bytes() +
      pool_.capacity_bytes() + words_.capacity() * sizeof(Word) + word_text_.capacity_bytes() +
      word_ids_.capacity_bytes() + grams_.capacity() * sizeof(Gram) + gram_ids_.capacity_bytes();
  // Each posting list's bytes lie outside its record and are added one by one.
  for (const Word& word : words_) bytes += word.entries.capacity_bytes();
  for (const Gram& gram : grams_) bytes += gram.words.capacity_bytes();
  stats.bytes = bytes;
  return stats;
}

}  // namespace vesk_ui
