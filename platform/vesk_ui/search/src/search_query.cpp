// Answering a query: the words each query word matches, the entries that hold a match for every
// query word, and their order (the rule is in search_catalog.hpp).

#include <algorithm>
#include <limits>

#include "search_index.hpp"
#include "vesk_ui/search_text.hpp"

namespace vesk_ui {
namespace {

constexpr std::uint8_t kNoMatch = 0xFF;
// Enough evenly spread grams of a long query word to find a rare one among them.
constexpr std::size_t kGramsTried = 16;

struct Candidate {
  std::uint32_t slot = 0;
  std::uint8_t weakest = 0;
  std::uint16_t sum = 0;
  bool timed = false;
  std::int64_t time = 0;
};

bool ranks_before(const Candidate& a, const Candidate& b) {
  if (a.weakest != b.weakest) return a.weakest < b.weakest;
  if (a.sum != b.sum) return a.sum < b.sum;
  if (a.timed != b.timed) return !a.timed;
  if (a.time != b.time) return a.time > b.time;
  return a.slot < b.slot;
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
  if (slot.flags & kHasTime) e.time = slot.time;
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
        const Slot& s = slots_[slot];
        candidates.push_back({slot, best[slot], best[slot], (s.flags & kHasTime) != 0, s.time});
      }
    } else {
      std::erase_if(candidates, [&](Candidate& c) {
        std::uint8_t way = best[c.slot];
        if (way == kNoMatch) return true;
        c.weakest = std::max(c.weakest, way);
        c.sum = static_cast<std::uint16_t>(c.sum + way);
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
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(end),
                    candidates.end(), ranks_before);
  page.hits.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    page.hits.push_back(
        hit_of(candidates[i].slot, static_cast<SearchMatch>(candidates[i].weakest)));
  }
  if (end < page.total) page.next = SearchCursor{revision_, query_hash, end};
  return page;
}

}  // namespace vesk_ui
