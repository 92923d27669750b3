// The index's building blocks against the standard containers they stand in for.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "byte_arena.hpp"
#include "flat_index.hpp"
#include "posting_list.hpp"
#include "vesk_ui/fnv.hpp"

namespace vesk_ui::search_detail {
namespace {

TEST(PostingList, BehavesAsASortedSetUnderRandomInsertsAndErasures) {
  std::mt19937 random(7);
  PostingList list;
  std::set<std::uint32_t> model;
  for (int step = 0; step < 5000; ++step) {
    // Mostly small numbers, some near the top of the range, to exercise every gap length.
    std::uint32_t value = step % 17 == 0 ? 0xFFFFFFF0u + random() % 15 : random() % 3000;
    if (random() % 3 == 0) {
      EXPECT_EQ(list.erase(value), model.erase(value) == 1);
    } else {
      list.insert(value);
      model.insert(value);
    }
  }
  EXPECT_EQ(list.size(), model.size());
  EXPECT_EQ(list.values(), std::vector<std::uint32_t>(model.begin(), model.end()));
}

TEST(PostingList, GapCodingRoundTripsOutsideAList) {
  std::vector<std::uint32_t> values = {0, 1, 127, 128, 16384, 0xFFFFFFFFu};
  EXPECT_EQ(decode_gaps(encode_gaps(values)), values);
  EXPECT_TRUE(decode_gaps(encode_gaps({})).empty());
}

TEST(FlatIndex, FindsWhatWasFiledAndForgetsWhatWasErased) {
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back("key-" + std::to_string(i));
  FlatIndex index;
  std::map<std::string, std::uint32_t> model;
  auto find = [&](const std::string& key) {
    return index.find(fnv1a64(key), [&](std::uint32_t v) { return keys[v] == key; });
  };
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    index.insert(fnv1a64(keys[i]), i);
    model[keys[i]] = i;
  }
  // Erase every third key and file some again, which reuses removed buckets.
  for (std::uint32_t i = 0; i < keys.size(); i += 3) {
    EXPECT_TRUE(index.erase(fnv1a64(keys[i]), [&](std::uint32_t v) { return v == i; }));
    model.erase(keys[i]);
  }
  for (std::uint32_t i = 0; i < keys.size(); i += 9) {
    index.insert(fnv1a64(keys[i]), i);
    model[keys[i]] = i;
  }
  EXPECT_EQ(index.size(), model.size());
  for (const std::string& key : keys) {
    auto it = model.find(key);
    EXPECT_EQ(find(key), it == model.end() ? std::nullopt : std::optional(it->second)) << key;
  }
  EXPECT_FALSE(find("absent").has_value());
}

TEST(ByteArena, PlacesStayValidAsBlocksAreAdded) {
  ByteArena arena;
  std::vector<std::pair<ArenaPlace, std::string>> kept;
  for (int i = 0; i < 20000; ++i) {
    // Now and then a string larger than a block's share, which gets a block of its own.
    std::string text = i % 997 == 0 ? std::string(70000, static_cast<char>('a' + i % 26))
                                    : "entry " + std::to_string(i);
    kept.emplace_back(arena.append({text, "|", ""}), text + "|");
  }
  for (const auto& [place, text] : kept) ASSERT_EQ(arena.view(place, text.size()), text);
  EXPECT_GE(arena.capacity_bytes(), arena.used_bytes());
}

}  // namespace
}  // namespace vesk_ui::search_detail
