// Answering a query: the words each query word matches, the entries that hold a match for every
// query word, and their order (the rule is in search_catalog.hpp).

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

#include "search_index.hpp"
#include "vesk_ui/search_text.hpp"

namespace vesk_ui {
namespace {

constexpr std::uint8_t kNoMatch = 0xFF;
// Enough evenly spread grams of a long query word to find a rare one among them.
constexpr std::size_t kGramsTried = 16;

// Sixteen bytes: a query may gather most of a large catalog.
struct Candidate {
  std::int64_t recency = 0;
  std::uint32_t slot = 0;
  std::uint8_t weakest = 0;
  std::uint8_t sum = 0;  // at most 2 for each of kMaxQueryWords words
};

// A function object, not a function pointer, so that the sorting below inlines it.
struct RanksBefore {
  bool operator()(const Candidate& a, const Candidate& b) const {
    if (a.weakest != b.weakest) return a.weakest < b.weakest;
    if (a.sum != b.sum) return a.sum < b.sum;
    if (a.recency != b.recency) return a.recency > b.recency;
    return a.slot < b.slot;
  }
};

std::uint16_t class_of(const Candidate& c) {
  return static_cast<std::uint16_t>((c.weakest << 8) | c.sum);
}

// The recency as an unsigned number of the same order.
std::uint64_t ordered_bits(std::int64_t recency) {
  return static_cast<std::uint64_t>(recency) ^ (std::uint64_t{1} << 63);
}

// Puts the `count` first candidates in rank order at the front. A page needs a few hundred of
// maybe a hundred thousand: the class picks most, and among the class at the boundary the
// newest are found by their time stamps' bytes, highest byte first, so no comparison sort or
// selection ever sees the whole list. (Selection by comparisons met lists gathered word by word,
// sorted in runs, that drove it to its slow fallback.)
void move_best_to_front(std::vector<Candidate>& candidates, std::size_t count) {
  if (count >= candidates.size()) {
    std::sort(candidates.begin(), candidates.end(), RanksBefore{});
    return;
  }
  std::array<std::size_t, 3 << 8> per_class{};
  for (const Candidate& c : candidates) ++per_class[class_of(c)];
  std::uint16_t boundary = 0;
  std::size_t before = 0;
  while (before + per_class[boundary] < count) before += per_class[boundary++];

  // The newest `count - before` of the boundary class: the threshold `at_least`, of which
  // `ties` are still wanted. Only the bytes in which the times differ are looked at, and each
  // look keeps only the times that still share the threshold's bytes.
  std::vector<std::uint64_t> times;
  times.reserve(per_class[boundary]);
  for (const Candidate& c : candidates) {
    if (class_of(c) == boundary) times.push_back(ordered_bits(c.recency));
  }
  auto [low, high] = std::minmax_element(times.begin(), times.end());
  int shift = 56;
  while (shift > 0 && ((*low ^ *high) >> shift) == 0) shift -= 8;
  // The bytes above `shift` are the same in every time.
  std::uint64_t at_least = shift == 56 ? 0 : *high & ~((std::uint64_t{1} << (shift + 8)) - 1);
  std::size_t ties = count - before;
  for (; shift >= 0; shift -= 8) {
    std::array<std::size_t, 256> per_byte{};
    for (std::uint64_t bits : times) ++per_byte[(bits >> shift) & 0xFF];
    int byte = 255;
    while (per_byte[byte] < ties) ties -= per_byte[byte--];
    at_least |= static_cast<std::uint64_t>(byte) << shift;
    std::erase_if(times, [&](std::uint64_t bits) {
      return ((bits >> shift) & 0xFF) != static_cast<std::uint64_t>(byte);
    });
  }

  auto picked = [&](const Candidate& c) {
    std::uint16_t cls = class_of(c);
    return cls < boundary || (cls == boundary && ordered_bits(c.recency) >= at_least);
  };
  auto last = std::partition(candidates.begin(), candidates.end(), picked);
  if (static_cast<std::size_t>(last - candidates.begin()) > count) {
    // More share the threshold's time than are wanted: of those, the entries added first.
    auto tied = [&](const Candidate& c) {
      return class_of(c) == boundary && ordered_bits(c.recency) == at_least;
    };
    auto first_tied = std::partition(candidates.begin(), last, std::not_fn(tied));
    auto kept = first_tied + static_cast<std::ptrdiff_t>(ties);
    std::nth_element(first_tied, kept, last,
                     [](const Candidate& a, const Candidate& b) { return a.slot < b.slot; });
    last = kept;
  }
  std::sort(candidates.begin(), last, RanksBefore{});
}

}  // namespace

template <class F>
void SearchIndex::for_each_match(std::string_view query_word, F&& f) const {
  if (query_word.empty() || query_word.size() > longest_word_) return;
  std::optional<std::uint32_t> exact = find_word(query_word);
  if (exact) f(*exact, SearchMatch::Exact);

  if (const Gram* start = find_gram(start_gram(query_word.substr(0, 2)))) {
    start->words.for_each([&](std::uint32_t word) {
      if (word != exact && word_text(word).starts_with(query_word)) f(word, SearchMatch::Prefix);
    });
  }

  if (query_word.size() < 3) return;
  // The words holding the query word hold each of its grams: walk the shortest list found.
  const Gram* rarest = nullptr;
  std::size_t positions = query_word.size() - 2;
  std::size_t step = std::max<std::size_t>(1, positions / kGramsTried);
  for (std::size_t at = 0; at < positions; at += step) {
    const Gram* gram = find_gram(inner_gram(query_word.substr(at, 3)));
    if (gram == nullptr) return;
    if (rarest == nullptr || gram->words.size() < rarest->words.size()) rarest = gram;
  }
  rarest->words.for_each([&](std::uint32_t word) {
    std::string_view text = word_text(word);
    if (!text.starts_with(query_word) && text.find(query_word, 1) != std::string_view::npos) {
      f(word, SearchMatch::Gram);
    }
  });
}

SearchHit SearchIndex::hit_of(std::uint32_t slot_number, SearchMatch match) const {
  const Slot& slot = slots_[slot_number];
  SearchHit hit;
  hit.match = match;
  SearchEntry& e = hit.entry;
  e.id = std::string(id_of(slot));
  e.title = std::string(title_of(slot));
  e.group = std::string(pool_.at(slot.group));
  e.subtitle = std::string(pool_.at(slot.subtitle));
  if (slot.flags & kHasMarker) e.marker = slot.marker;
  if (slot.flags & kHasTime) e.time = recency_[slot_number];
  e.action = search_action_text({e.id, std::string(pool_.at(slot.action))});
  return hit;
}

SearchPage SearchIndex::query(std::span<const std::string_view> words, std::uint64_t query_hash,
                              const std::optional<SearchCursor>& cursor, std::size_t page_size,
                              std::size_t limit) const {
  SearchPage page;
  if (cursor && (cursor->revision != revision_ || cursor->query != query_hash)) {
    page.stale = true;
    return page;
  }
  if (words.empty() || page_size == 0 || limit == 0) return page;

  std::vector<std::uint8_t> best(slots_.size(), kNoMatch);
  std::vector<std::uint32_t> touched;
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < words.size(); ++i) {
    touched.clear();
    for_each_match(words[i], [&](std::uint32_t word, SearchMatch match) {
      auto way = static_cast<std::uint8_t>(match);
      words_[word].entries.for_each([&](std::uint32_t slot) {
        if (best[slot] == kNoMatch) touched.push_back(slot);
        best[slot] = std::min(best[slot], way);
      });
    });
    if (i == 0) {
      candidates.reserve(touched.size());
      for (std::uint32_t slot : touched) {
        candidates.push_back({recency_[slot], slot, best[slot], best[slot]});
      }
    } else {
      std::erase_if(candidates, [&](Candidate& c) {
        std::uint8_t way = best[c.slot];
        if (way == kNoMatch) return true;
        c.weakest = std::max(c.weakest, way);
        c.sum = static_cast<std::uint8_t>(c.sum + way);
        return false;
      });
    }
    for (std::uint32_t slot : touched) best[slot] = kNoMatch;
    if (candidates.empty()) return page;
  }

  page.total = std::min(candidates.size(), limit);
  std::size_t start = cursor ? cursor->offset : 0;
  if (start >= page.total) return page;
  std::size_t end = start + std::min(page_size, page.total - start);
  move_best_to_front(candidates, end);
  page.hits.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    page.hits.push_back(
        hit_of(candidates[i].slot, static_cast<SearchMatch>(candidates[i].weakest)));
  }
  if (end < page.total) page.next = SearchCursor{revision_, query_hash, end};
  return page;
}

}  // namespace vesk_ui
