// A catalog changed on one thread while others query it: every answer must come from one
// revision, with each entry whole.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vesk_ui/search_catalog.hpp"

namespace vesk_ui {
namespace {

constexpr int kEntries = 200;
constexpr int kRounds = 40;

// Title and subtitle carry the same version: a hit mixing two writes shows at once.
SearchEntry versioned(int item, int version) {
  SearchEntry e;
  e.id = "item:" + std::to_string(item);
  e.title = "v" + std::to_string(version);
  e.subtitle = "v" + std::to_string(version);
  e.group = "Items";
  e.action = search_action_text({e.id, "open"});
  e.time = version;
  return e;
}

std::string words_of(int item, int version) {
  return "shared item" + std::to_string(item) + " version" + std::to_string(version);
}

TEST(SearchCatalogThreads, QueriesWhileAnotherThreadWritesSeeWholeEntries) {
  SearchCatalog catalog("Test");
  for (int i = 0; i < kEntries; ++i) catalog.upsert(versioned(i, 0), words_of(i, 0));

  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::atomic<int> answers{0};
  std::atomic<int> stale{0};

  std::thread writer([&] {
    // Written through a copy: copies share the index and its lock.
    SearchCatalog handle = catalog;
    for (int round = 1; round <= kRounds; ++round) {
      for (int i = 0; i < kEntries; ++i) {
        if (i % 10 == round % 10) {
          handle.remove(versioned(i, round).id);
        } else {
          handle.upsert(versioned(i, round), words_of(i, round));
        }
      }
    }
    writing = false;
  });

  auto reader = [&](std::string query) {
    while (writing) {
      SearchPage first = catalog.query_page(query, std::nullopt, 50, 1000);
      for (const SearchHit& hit : first.hits) {
        if (hit.entry.title != hit.entry.subtitle ||
            hit.entry.title != "v" + std::to_string(*hit.entry.time)) {
          ++torn;
        }
      }
      if (first.next) {
        SearchPage second = catalog.query_page(query, first.next, 50, 1000);
        // Either the same revision continues, or the cursor is refused: never a mixed list.
        if (second.stale) {
          ++stale;
          EXPECT_TRUE(second.hits.empty());
        } else {
          EXPECT_GE(first.total, first.hits.size() + second.hits.size());
        }
      }
      (void)catalog.stats();
      ++answers;
    }
  };
  std::thread shared_reader(reader, "shared");
  std::thread prefix_reader(reader, "item1 vers");
  writer.join();
  shared_reader.join();
  prefix_reader.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(answers.load(), 0);
  // After the last write every entry shows the last round, the removed tenth excepted.
  SearchPage last = catalog.query_page("shared", std::nullopt, 1000, 1000);
  EXPECT_EQ(last.hits.size(), static_cast<std::size_t>(kEntries - kEntries / 10));
  for (const SearchHit& hit : last.hits) EXPECT_EQ(hit.entry.title, "v" + std::to_string(kRounds));
  EXPECT_EQ(catalog.stats().entries, last.hits.size());
  RecordProperty("stale_second_pages", stale.load());
}

}  // namespace
}  // namespace vesk_ui
