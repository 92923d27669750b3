// Replicas making random concurrent edits converge once they have seen the same changes,
// whatever order the changes arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "crdt/document.hpp"
#include "doc_dump.hpp"

namespace crdt {
namespace {

// The objects reachable from the root, grouped by type and gathered again before every edit.
struct Objects {
  std::vector<ObjId> maps, lists, texts;
};

// Follows winning values only, so overwritten or deleted objects are never visited or picked for
// edits.
void collect(const Document& doc, const ObjId& obj, Objects& out) {
  auto type = doc.object_type(obj);
  auto visit = [&](const std::optional<ValueAndId>& v) {
    if (v && v->first.is_object()) collect(doc, v->second, out);
  };
  // A missing object matches none of the branches and is skipped.
  if (type == ObjType::Map) {
    out.maps.push_back(obj);
    for (std::string_view k : doc.keys(obj)) visit(doc.get(obj, k));
  } else if (type == ObjType::List) {
    out.lists.push_back(obj);
    for (std::size_t i = 0; i < doc.length(obj); ++i) visit(doc.get(obj, i));
  } else if (type == ObjType::Text) {
    out.texts.push_back(obj);
  }
}

class RandomEditor {
 public:
  explicit RandomEditor(std::uint32_t seed) : rng_(seed) {}

  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  std::mt19937& rng() { return rng_; }

  // Makes one random write to a reachable object. A failing ASSERT returns from this call only,
  // but it marks the test as failed.
  void edit(Document& doc) {
    Objects objs;
    collect(doc, ROOT, objs);
    const std::string key = "k" + std::to_string(pick(6));
    switch (pick(10)) {
      case 0:
      case 1: {
        // objs.maps always contains ROOT, so pick is never called with zero here.
        const ObjId& m = objs.maps[pick(objs.maps.size())];
        ASSERT_TRUE(doc.put(m, key, static_cast<std::int64_t>(pick(100))));
        break;
      }
      case 2: {
        const ObjId& m = objs.maps[pick(objs.maps.size())];
        // pick(3) gives 0 to 2, which is cast straight to ObjType.
        ObjType t = static_cast<ObjType>(pick(3));
        auto created = doc.put_object(m, key, t);
        ASSERT_TRUE(created);
        break;
      }
      case 3: {
        const ObjId& m = objs.maps[pick(objs.maps.size())];
        ASSERT_TRUE(doc.remove(m, key));
        break;
      }
      case 4: {
        const ObjId& m = objs.maps[pick(objs.maps.size())];
        // increment fails when "n" holds no counter; a zero counter is put instead so that later
        // increments can land.
        if (!doc.increment(m, "n", 1)) {
          ASSERT_TRUE(doc.put(m, "n", Counter{0}));
        }
        break;
      }
      case 5:
      case 6: {
        // Returns without writing when no text is reachable, for instance after the root's "text"
        // key was overwritten.
        if (objs.texts.empty()) return;
        const ObjId& t = objs.texts[pick(objs.texts.size())];
        std::size_t len = doc.length(t);
        std::size_t pos = pick(len + 1);
        // The delete never reaches past the end; at pos == len nothing is deleted.
        std::size_t del = std::min(len - pos, pick(3));
        // Inserts 0 to 3 copies of one letter; an empty insert makes a delete-only splice.
        std::string ins(pick(4), static_cast<char>('a' + pick(26)));
        ASSERT_TRUE(doc.splice_text(t, pos, del, ins));
        break;
      }
      default: {
        if (objs.lists.empty()) return;
        const ObjId& l = objs.lists[pick(objs.lists.size())];
        std::size_t len = doc.length(l);
        std::size_t what = pick(4);
        // An empty list can only be inserted into, because remove and put need an existing index.
        if (len == 0 || what == 0) {
          ASSERT_TRUE(doc.insert(l, pick(len + 1), static_cast<std::int64_t>(pick(1000))));
        } else if (what == 1) {
          ASSERT_TRUE(doc.insert_object(l, pick(len + 1), ObjType::Map));
        } else if (what == 2) {
          ASSERT_TRUE(doc.remove(l, pick(len)));
        } else {
          ASSERT_TRUE(doc.put(l, pick(len), "v" + std::to_string(pick(10))));
        }
      }
    }
  }

 private:
  std::mt19937 rng_;
};

// (seed, rounds): many short runs, and a few long ones whose lists and texts outgrow a
// single tree leaf.
class ConvergenceTest : public ::testing::TestWithParam<std::pair<std::uint32_t, int>> {};

TEST_P(ConvergenceTest, ThreeReplicasAgreeAfterExchangingInRandomOrder) {
  RandomEditor ed(GetParam().first);
  std::vector<Document> replicas;
  // Only replica 0 creates the starting list and text; the other two fork from it, so all three
  // share those objects and their ids.
  replicas.emplace_back();
  ASSERT_TRUE(replicas[0].put_object(ROOT, "list", ObjType::List));
  ASSERT_TRUE(replicas[0].put_object(ROOT, "text", ObjType::Text));
  replicas.push_back(replicas[0].fork());
  replicas.push_back(replicas[0].fork());

  for (int round = 0; round < GetParam().second; ++round) {
    for (auto& doc : replicas) {
      // Commits fall at random points and always at the end, so get_changes sees every edit.
      std::size_t edits = 1 + ed.pick(6);
      for (std::size_t e = 0; e < edits; ++e) {
        ed.edit(doc);
        if (ed.pick(3) == 0) doc.commit();
      }
      doc.commit();
    }
    // Partial, shuffled deliveries: dependencies may arrive after the changes needing them.
    for (std::size_t from = 0; from < 3; ++from) {
      for (std::size_t to = 0; to < 3; ++to) {
        if (from == to || ed.pick(2) == 0) continue;
        // Empty heads ask for every change the replica has.
        auto changes = replicas[from].get_changes({});
        std::shuffle(changes.begin(), changes.end(), ed.rng());
        // Drops between 0 and size/2 changes from the shuffled tail; with 10 changes, 0 to 5 are
        // dropped.
        changes.erase(changes.end() - static_cast<std::ptrdiff_t>(ed.pick(changes.size() / 2 + 1)),
                      changes.end());
        // apply_changes has to accept changes whose dependencies have not arrived yet.
        ASSERT_TRUE(replicas[to].apply_changes(changes));
      }
    }
  }
  // Everyone gets everything, in a random order.
  std::vector<Change> all;
  for (auto& doc : replicas) {
    auto c = doc.get_changes({});
    all.insert(all.end(), c.begin(), c.end());
  }
  // Each replica gets the full set in its own order; no missing deps afterwards means every
  // held-back change was applied.
  for (auto& doc : replicas) {
    std::shuffle(all.begin(), all.end(), ed.rng());
    ASSERT_TRUE(doc.apply_changes(all));
    EXPECT_TRUE(doc.missing_deps().empty());
  }
  // Convergence is judged by the full dump and by the heads.
  const std::string expected = testing::dump(replicas[0]);
  for (auto& doc : replicas) {
    EXPECT_EQ(testing::dump(doc), expected);
    EXPECT_EQ(doc.get_heads(), replicas[0].get_heads());
  }
  // And a replica built from a save agrees too.
  auto loaded = Document::load(replicas[1].save());
  // On failure, the load error's message is printed.
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(testing::dump(*loaded), expected);
}

// Seeds 1 to 40 run 12 rounds each; seeds 100 to 103 run 150 rounds each.
std::vector<std::pair<std::uint32_t, int>> runs() {
  std::vector<std::pair<std::uint32_t, int>> out;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) out.emplace_back(seed, 12);
  for (std::uint32_t seed = 100; seed < 104; ++seed) out.emplace_back(seed, 150);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConvergenceTest, ::testing::ValuesIn(runs()));

}  // namespace
}  // namespace crdt
