// What the document keeps beside its values must always agree with the values: change stamps
// (a changed object and every holder above it move past the stamp read before), holders, the
// index of maps by a key's string value and the per-list map counts, whatever local writes,
// merges and loads happen in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "crdt/document.hpp"
#include "doc_dump.hpp"

namespace crdt {
namespace {

ActorId actor(std::uint8_t b) {
  return *ActorId::from_bytes(std::vector<std::uint8_t>(16, b));
}

std::string key_of(std::size_t i) {
  return "k" + std::to_string(i);
}

// Every object any replica made, by id: objects that were overwritten or deleted stay here, so
// that what the document says about them is checked too.
struct Made {
  std::vector<ObjId> ids;
  void add(const ObjId& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
};

class Editor {
 public:
  Editor(std::uint32_t seed, Made& made) : rng_(seed), made_(made) {}

  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  // One random write into any object the document has, held or not.
  void edit(Document& doc) {
    std::vector<ObjId> maps{ROOT}, lists, texts;
    for (const ObjId& id : made_.ids) {
      auto type = doc.object_type(id);
      if (type == ObjType::Map) maps.push_back(id);
      if (type == ObjType::List) lists.push_back(id);
      if (type == ObjType::Text) texts.push_back(id);
    }
    const ObjId& map = maps[pick(maps.size())];
    const std::string key = key_of(pick(4));
    switch (pick(12)) {
      case 0:
      case 1:
      case 2:
        ASSERT_TRUE(doc.put(map, key, "v" + std::to_string(pick(4))));
        break;
      case 3:
        ASSERT_TRUE(
            doc.put(map, key, pick(3) == 0 ? ScalarValue("") : ScalarValue(std::int64_t{7})));
        break;
      case 4: {
        auto made = doc.put_object(map, key, static_cast<ObjType>(pick(3)));
        ASSERT_TRUE(made);
        made_.add(*made);
        break;
      }
      case 5:
        ASSERT_TRUE(doc.remove(map, key));
        break;
      case 11:
        if (!texts.empty()) {
          const ObjId& t = texts[pick(texts.size())];
          std::size_t n = doc.length(t);
          std::size_t at = pick(n + 1);
          ASSERT_TRUE(doc.splice_text(t, at, std::min(n - at, pick(3)), "xé"));
          break;
        }
        [[fallthrough]];
      default: {
        if (lists.empty()) {
          auto made = doc.put_object(ROOT, "list" + std::to_string(pick(2)), ObjType::List);
          ASSERT_TRUE(made);
          made_.add(*made);
          break;
        }
        const ObjId& list = lists[pick(lists.size())];
        std::size_t n = doc.length(list);
        std::size_t what = n == 0 ? 0 : pick(5);
        if (what <= 1) {
          auto made = doc.insert_object(list, pick(n + 1), ObjType::Map);
          ASSERT_TRUE(made);
          made_.add(*made);
        } else if (what == 2) {
          ASSERT_TRUE(doc.remove(list, pick(n)));
        } else if (what == 3) {
          ASSERT_TRUE(doc.put(list, pick(n), "v0"));
        } else {
          auto made = doc.put_object(list, pick(n), ObjType::Map);
          ASSERT_TRUE(made);
          made_.add(*made);
        }
      }
    }
  }

  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
  Made& made_;
};

// The winning value of every key and visible element of every object the document has: who
// holds what, worked out from reads alone.
std::map<std::string, ObjId> holders_by_reading(const Document& doc, const Made& made) {
  std::map<std::string, ObjId> out;
  std::vector<ObjId> all{ROOT};
  all.insert(all.end(), made.ids.begin(), made.ids.end());
  for (const ObjId& p : all) {
    auto type = doc.object_type(p);
    if (!type) continue;
    auto note = [&](const std::optional<ValueAndId>& v) {
      if (v && v->first.is_object()) out[v->second.to_string()] = p;
    };
    if (*type == ObjType::Map) {
      for (std::string_view k : doc.keys(p)) note(doc.get(p, k));
    } else {
      for (std::size_t i = 0; i < doc.length(p); ++i) note(doc.get(p, i));
    }
  }
  return out;
}

std::optional<std::string> string_under(const Document& doc, const ObjId& map,
                                        const std::string& key) {
  auto v = doc.get(map, key);
  const ScalarValue* s = v ? v->first.scalar() : nullptr;
  const auto* text = s ? std::get_if<std::string>(&s->content) : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

void expect_kept_state_matches_reads(const Document& doc, const Made& made, const char* where) {
  auto holders = holders_by_reading(doc, made);
  for (const ObjId& id : made.ids) {
    auto found = holders.find(id.to_string());
    std::optional<ObjId> expected;
    if (found != holders.end()) expected = found->second;
    EXPECT_EQ(doc.holder(id), expected) << where << ": holder of " << id.to_string();
  }
  EXPECT_FALSE(doc.holder(ROOT)) << where;

  std::vector<ObjId> maps{ROOT}, lists;
  for (const ObjId& id : made.ids) {
    if (doc.object_type(id) == ObjType::Map) maps.push_back(id);
    if (doc.object_type(id) != ObjType::Map && doc.object_type(id)) lists.push_back(id);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const std::string key = key_of(k);
    for (const char* value : {"v0", "v1", "v2", "v3", ""}) {
      std::set<std::string> indexed, read;
      doc.for_each_map_with(key, value, [&](const ObjId& m) { indexed.insert(m.to_string()); });
      for (const ObjId& m : maps) {
        if (string_under(doc, m, key) == value) read.insert(m.to_string());
      }
      EXPECT_EQ(indexed, read) << where << ": maps with " << key << " = '" << value << "'";
    }
    for (const ObjId& list : lists) {
      Document::MapElementCount read;
      for (std::size_t i = 0; i < doc.length(list); ++i) {
        auto v = doc.get(list, i);
        if (!v || v->first.object_type() != ObjType::Map) continue;
        ++read.maps;
        auto s = string_under(doc, v->second, key);
        if (s && !s->empty()) ++read.with_key;
      }
      auto kept = doc.count_map_elements(list, key);
      EXPECT_EQ(kept.maps, read.maps) << where << ": maps in " << list.to_string();
      EXPECT_EQ(kept.with_key, read.with_key) << where << ": " << key << " in " << list.to_string();
    }
  }
}

// The objects whose content (with everything below them) differs from before must all stamp
// past `since`.
void expect_changes_stamped(const Document& doc, const Made& made,
                            const std::map<std::string, std::string>& before, std::uint64_t since,
                            const char* where) {
  std::vector<ObjId> all{ROOT};
  all.insert(all.end(), made.ids.begin(), made.ids.end());
  for (const ObjId& id : all) {
    if (!doc.object_type(id)) continue;
    auto was = before.find(id.to_string());
    bool changed = was == before.end() || was->second != testing::dump(doc, id);
    if (changed) {
      EXPECT_GT(doc.change_stamp(id), since) << where << ": " << id.to_string();
    }
    EXPECT_LE(doc.change_stamp(id), doc.change_stamp()) << where << ": " << id.to_string();
  }
}

std::map<std::string, std::string> dumps(const Document& doc, const Made& made) {
  std::map<std::string, std::string> out{{ROOT.to_string(), testing::dump(doc, ROOT)}};
  for (const ObjId& id : made.ids) {
    if (doc.object_type(id)) out[id.to_string()] = testing::dump(doc, id);
  }
  return out;
}

// What a reader sees of an object: the winning values only, objects read through.
std::string winners(const Document& doc, const ObjId& obj) {
  auto type = doc.object_type(obj);
  if (!type) return "<missing>";
  if (*type == ObjType::Text) return "'" + *doc.text(obj) + "'";
  std::string out = "{";
  auto add = [&](const std::optional<ValueAndId>& v) {
    if (v)
      out +=
          v->first.is_object() ? winners(doc, v->second) : testing::scalar_text(*v->first.scalar());
    out += ";";
  };
  if (*type == ObjType::Map) {
    for (std::string_view key : doc.keys(obj)) {
      out += std::string(key) + ":";
      add(doc.get(obj, key));
    }
  } else {
    for (std::size_t i = 0; i < doc.length(obj); ++i) add(doc.get(obj, i));
  }
  return out + "}";
}

std::map<std::string, std::string> winners_of(const Document& doc, const Made& made) {
  std::map<std::string, std::string> out{{ROOT.to_string(), winners(doc, ROOT)}};
  for (const ObjId& id : made.ids) {
    if (doc.object_type(id)) out[id.to_string()] = winners(doc, id);
  }
  return out;
}

// The objects written since `since` name every object held in the document whose winning
// values read otherwise than `before`: each is one of them, or holds one. Each of them is
// stamped past `since`.
void expect_writes_named(const Document& doc, const Made& made,
                         const std::map<std::string, std::string>& before, std::uint64_t since,
                         const char* where) {
  const std::optional<std::vector<ObjId>> written = doc.objects_written_since(since);
  ASSERT_TRUE(written.has_value()) << where;
  std::set<std::string> named;
  for (const ObjId& w : *written) {
    EXPECT_GT(doc.change_stamp(w), since) << where << ": " << w.to_string();
    for (std::optional<ObjId> at = w; at; at = doc.holder(*at)) named.insert(at->to_string());
  }
  std::vector<ObjId> all{ROOT};
  all.insert(all.end(), made.ids.begin(), made.ids.end());
  for (const ObjId& id : all) {
    if (!doc.object_type(id) || (!id.is_root() && !doc.holder(id))) continue;
    auto was = before.find(id.to_string());
    if (was != before.end() && was->second == winners(doc, id)) continue;
    EXPECT_TRUE(named.contains(id.to_string())) << where << ": " << id.to_string();
  }
}

class ChangeTracking : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ChangeTracking, KeptStateFollowsWritesMergesAndLoads) {
  Made made;
  Editor ed(GetParam(), made);
  Document a(actor(1));
  Document b(actor(2));
  // Indexes and counts made early are kept from then on; others are made late, from a
  // document that already has content.
  expect_kept_state_matches_reads(a, made, "empty");
  for (int step = 0; step < 120; ++step) {
    Document& doc = ed.pick(2) ? a : b;
    Document& other = &doc == &a ? b : a;
    auto before = dumps(doc, made);
    auto seen = winners_of(doc, made);
    std::uint64_t since = doc.change_stamp();
    const char* where = "local writes";
    switch (ed.pick(8)) {
      case 0:
        where = "merge";
        ASSERT_TRUE(doc.merge(other));
        break;
      case 1: {
        where = "load";
        auto loaded = Document::load(doc.save());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(testing::dump(*loaded), testing::dump(doc));
        ASSERT_TRUE(loaded->set_actor(doc.get_actor()));
        doc = std::move(*loaded);
        since = doc.change_stamp();
        before = dumps(doc, made);
        seen = winners_of(doc, made);
        for (int e = 0; e < 3; ++e) ed.edit(doc);
        break;
      }
      default:
        for (int e = 0, n = 1 + static_cast<int>(ed.pick(4)); e < n; ++e) ed.edit(doc);
        if (ed.pick(2)) doc.commit();
    }
    expect_changes_stamped(doc, made, before, since, where);
    expect_writes_named(doc, made, seen, since, where);
    if (step % 10 == 9 || step > 110) {
      expect_kept_state_matches_reads(doc, made, where);
    }
    if (::testing::Test::HasFailure()) FAIL() << "seed " << GetParam() << " step " << step;
  }
  ASSERT_TRUE(a.merge(b));
  ASSERT_TRUE(b.merge(a));
  expect_kept_state_matches_reads(a, made, "final a");
  expect_kept_state_matches_reads(b, made, "final b");
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChangeTracking, ::testing::Range<std::uint32_t>(1, 13));

// A stamp names exactly the path from a change up to the root: siblings keep theirs, locally,
// on a replica that merges the change, and on a loaded document.
TEST(ChangeStamps, AChangeStampsItsObjectAndEveryHolderButNoSibling) {
  Document a(actor(1));
  ObjId list = *a.put_object(ROOT, "messages", ObjType::List);
  ObjId first = *a.insert_object(list, 0, ObjType::Map);
  ObjId second = *a.insert_object(list, 1, ObjType::Map);
  ObjId text = *a.put_object(first, "text", ObjType::Text);
  ObjId other_text = *a.put_object(second, "text", ObjType::Text);
  ASSERT_TRUE(a.splice_text(text, 0, 0, "hello"));
  Document b(actor(2));
  ASSERT_TRUE(b.merge(a));
  auto loaded = Document::load(a.save());
  ASSERT_TRUE(loaded);

  for (Document* doc : {&a, &*loaded}) {
    std::uint64_t since = doc->change_stamp();
    ASSERT_TRUE(doc->splice_text(text, 5, 0, "!"));
    for (const ObjId& changed : {text, first, list, ROOT}) {
      EXPECT_GT(doc->change_stamp(changed), since) << changed.to_string();
    }
    for (const ObjId& kept : {second, other_text}) {
      EXPECT_LE(doc->change_stamp(kept), since) << kept.to_string();
    }
    // Reading a stamp twice with nothing written between gives the same stamp.
    EXPECT_EQ(doc->change_stamp(), doc->change_stamp());
  }
  std::uint64_t since = b.change_stamp();
  ASSERT_TRUE(b.merge(a));
  EXPECT_GT(b.change_stamp(text), since);
  EXPECT_GT(b.change_stamp(list), since);
  EXPECT_LE(b.change_stamp(second), since);
  EXPECT_EQ(b.change_stamp(ObjId{999, actor(1)}), 0u);
}

// The writes are remembered back to some sixteen thousand of them: asked about a stamp before
// those, the document says it cannot tell, and a load forgets what came before it.
TEST(WrittenObjects, OldStampsAndLoadsAreNotKnown) {
  Document doc(actor(1));
  const ObjId list = *doc.put_object(ROOT, "list", ObjType::List);
  const std::uint64_t start = doc.change_stamp();
  ObjId last;
  for (int i = 0; i < 40000; ++i) {
    last = *doc.insert_object(list, doc.length(list), ObjType::Map);
    ASSERT_TRUE(doc.put(last, "n", std::int64_t{i}));
    (void)doc.change_stamp();  // each write is its own stamp
  }
  EXPECT_FALSE(doc.objects_written_since(start).has_value());
  const std::uint64_t recent = doc.change_stamp();
  ASSERT_TRUE(doc.put(last, "n", std::int64_t{-1}));
  EXPECT_EQ(doc.objects_written_since(recent), (std::vector<ObjId>{last}));

  auto loaded = Document::load(doc.save());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->objects_written_since(0).has_value());
  const std::uint64_t after_load = loaded->change_stamp();
  EXPECT_EQ(loaded->objects_written_since(after_load), std::vector<ObjId>{});
}

// A visit of a stretch of a list or a text gives what the whole visit gives for those indexes.
TEST(ElementVisits, AStretchVisitsWhatTheWholeVisitGivesThere) {
  Document doc(actor(1));
  const ObjId list = *doc.put_object(ROOT, "list", ObjType::List);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(doc.insert(list, doc.length(list), std::int64_t{i}));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(doc.remove(list, static_cast<std::size_t>(i * 3)));
  const ObjId text = *doc.put_object(ROOT, "text", ObjType::Text);
  ASSERT_TRUE(doc.splice_text(text, 0, 0, "h\u00e9llo w\u00f6rld, a longer text of one run"));
  for (const ObjId& seq : {list, text}) {
    // Each element by its index, its value and its id.
    const auto seen = [](std::size_t i, const ValueView& v) {
      const ScalarValue* s = v.scalar();
      return std::tuple(i, s ? std::optional<ScalarValue>(*s) : std::nullopt, v.id().to_string());
    };
    std::vector<decltype(seen(0, std::declval<ValueView>()))> whole;
    doc.for_each_element(seq,
                         [&](std::size_t i, const ValueView& v) { whole.push_back(seen(i, v)); });
    for (std::size_t first : {0u, 1u, 7u, 63u, 64u, 65u, 200u, 259u, 300u}) {
      for (std::size_t count : {0u, 1u, 5u, 100u}) {
        decltype(whole) part;
        doc.for_each_element_in(seq, first, count, [&](std::size_t i, const ValueView& v) {
          part.push_back(seen(i, v));
        });
        const std::size_t from = std::min(first, whole.size());
        const std::size_t to = std::min(first + count, whole.size());
        EXPECT_EQ(part, decltype(part)(whole.begin() + from, whole.begin() + to))
            << seq.to_string() << " from " << first << " count " << count;
      }
    }
  }
}

}  // namespace
}  // namespace crdt
