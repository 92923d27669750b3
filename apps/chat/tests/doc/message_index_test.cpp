// Message ids are found through the document's index and top-level counts come from counts it
// keeps. Both must answer exactly as a walk over every conversation would, whatever sends,
// deletes, odd writes by peers, merges and reloads came before.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/structure_writers.hpp"
#include "doc_fixture.hpp"

namespace chat::doc {
namespace {

// These are the three conversations the random steps spread over.
const std::vector<std::string> kChannels = {"c0", "c1", "c2"};

// Ids run from m0 to m23, a small pool, so sends, deletes and odd writes often hit the same id.
std::string id_of(std::size_t i) {
  return "m" + std::to_string(i);
}

// The walks the index and the counts stand in for: every message map of every list.
template <class Visit>
void walk_messages(const crdt::Document& doc, Visit visit) {
  auto messages = get_map(doc, crdt::ROOT, "messages");
  if (!messages) return;
  // Keys whose value is not a list are skipped, and so are list entries that are not maps. A stray
  // scalar or a map-shaped conversation therefore never counts.
  for (std::string_view channel : doc.keys(*messages)) {
    auto list = get_list(doc, *messages, channel);
    if (!list) continue;
    for (std::size_t i = 0; i < doc.length(*list); ++i) {
      auto entry = doc.get(*list, i);
      if (entry && entry->first.object_type() == crdt::ObjType::Map) {
        visit(channel, entry->second);
      }
    }
  }
}

// The walk keeps the first map in list order with the id. When an id appears twice, the index must
// give that same first map.
std::optional<crdt::ObjId> walk_find(const crdt::Document& doc, std::string_view channel,
                                     std::string_view id) {
  std::optional<crdt::ObjId> found;
  walk_messages(doc, [&](std::string_view in, const crdt::ObjId& m) {
    if (!found && in == channel && doc_get_string(doc, m, "id") == id) found = m;
  });
  return found;
}

std::size_t walk_top_level(const crdt::Document& doc, std::string_view channel) {
  std::size_t n = 0;
  walk_messages(doc, [&](std::string_view in, const crdt::ObjId& m) {
    // A message counts as top level when its parent reads as empty through string_or_empty.
    if (in == channel && string_or_empty(doc, m, "parent").empty()) ++n;
  });
  return n;
}

void expect_index_answers_like_a_walk(const crdt::Document& doc, std::size_t ids,
                                      const std::string& where) {
  for (std::size_t i = 0; i < ids; ++i) {
    const std::string id = id_of(i);
    bool anywhere = false;
    for (const std::string& channel : kChannels) {
      auto walked = walk_find(doc, channel, id);
      anywhere |= walked.has_value();
      EXPECT_EQ(find_message_obj(doc, channel, id), walked)
          << where << ": " << channel << "/" << id;
    }
    EXPECT_EQ(message_id_exists(doc, id), anywhere) << where << ": " << id;
  }
  for (const std::string& channel : kChannels) {
    std::size_t top_level = walk_top_level(doc, channel);
    EXPECT_EQ(top_level_message_count(doc, channel), top_level) << where << ": " << channel;
    std::int64_t read = read_count(doc, channel, "u1");
    // Unread is the top-level count minus the read count, floored at 0. For example, 5 top-level
    // messages with 3 read gives 2, and 7 read gives 0.
    std::uint32_t unread =
        read >= static_cast<std::int64_t>(top_level)
            ? 0
            : static_cast<std::uint32_t>(static_cast<std::int64_t>(top_level) - read);
    EXPECT_EQ(unread_count(doc, channel, "u1"), unread) << where << ": " << channel;
  }
}

class MessageIndex : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(MessageIndex, AnswersLikeAWalkAcrossSendsDeletesMergesAndLoads) {
  // The seed drives every choice, so a failure can be replayed from the seed printed with it.
  std::mt19937 rng(GetParam());
  // pick(n) draws uniformly from 0 to n−1, so n must be at least 1.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  constexpr std::size_t kIds = 24;
  std::vector<crdt::Document> docs;
  // Two different actor ids, all ones and all twos, let the two documents make concurrent changes
  // that a merge combines.
  docs.emplace_back(*crdt::ActorId::from_bytes(std::vector<std::uint8_t>(16, 1)));
  docs.emplace_back(*crdt::ActorId::from_bytes(std::vector<std::uint8_t>(16, 2)));
  for (int step = 0; step < 150; ++step) {
    crdt::Document& doc = docs[pick(2)];
    crdt::Document& other = &doc == &docs[0] ? docs[1] : docs[0];
    const std::string& channel = kChannels[pick(kChannels.size())];
    const std::string id = id_of(pick(kIds));
    std::string what;
    // Out of twelve draws: four send, one deletes, one edits and marks read, one makes an odd
    // write, one changes a whole conversation, two merge, one reloads, and the last does nothing.
    switch (pick(12)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        what = "send";
        NewMessage m;
        m.author = "u" + std::to_string(pick(3));
        m.text = "text " + std::to_string(step);
        // A third of the sends reply to a random id, which may not exist.
        if (pick(3) == 0) m.parent = id_of(pick(kIds));
        insert_message(doc, channel, id, m);
        break;
      }
      case 4:
        what = "delete";
        delete_message(doc, channel, id);
        break;
      case 5:
        what = "edit and read";
        put_message_text(doc, channel, id, "edited " + std::to_string(step), step);
        // Read counts from 0 to 5 are stored for u1 only, the user checked after each step.
        mark_read(doc, channel, "u1", static_cast<std::int64_t>(pick(6)));
        break;
      case 6: {
        // A peer rewrites what the index and the counts look at.
        what = "odd write";
        // The odd write goes to the first map the walk finds with the id. When there is none, an
        // existing list entry is overwritten with a scalar.
        if (auto m = walk_find(doc, channel, id)) {
          switch (pick(3)) {
            case 0:
              testing::put(doc, *m, "id", id_of(pick(kIds)));
              break;
            case 1:
              testing::put(doc, *m, "parent", pick(2) ? std::string() : id_of(pick(kIds)));
              break;
            default:
              // A non-string parent, which the walk treats as top level.
              testing::put(doc, *m, "parent", std::int64_t{5});
          }
        } else if (auto list = get_list(doc, testing::map_at(doc, {"messages"}), channel);
                   list && doc.length(*list) > 0) {
          ASSERT_TRUE(doc.put(*list, pick(doc.length(*list)), "not a message"));
        }
        break;
      }
      case 7:
        if (pick(2) == 0) {
          what = "delete channel";
          delete_channel(doc, channel);
        } else {
          // A peer makes the conversation a map, holding something that looks like a message.
          what = "channel made a map";
          ASSERT_TRUE(
              doc.put_object(testing::map_at(doc, {"messages"}), channel, crdt::ObjType::Map));
          testing::put(doc, testing::map_at(doc, {"messages", channel, "x"}), "id", id);
        }
        break;
      case 8:
      case 9:
        what = "merge";
        ASSERT_TRUE(doc.merge(other));
        break;
      case 10: {
        what = "load";
        // Save and load round-trip the document. The actor is set back so later writes keep this
        // document's actor.
        auto loaded = crdt::Document::load(doc.save());
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(loaded->set_actor(doc.get_actor()));
        doc = std::move(*loaded);
        break;
      }
      default:
        what = "nothing";
    }
    expect_index_answers_like_a_walk(doc, kIds, "step " + std::to_string(step) + " " + what);
    // The test stops at the first step that fails and reports the seed along with it.
    if (::testing::Test::HasFailure()) FAIL() << "seed " << GetParam();
  }
}

// Range excludes its end, so seeds 1 to 8 run.
INSTANTIATE_TEST_SUITE_P(Seeds, MessageIndex, ::testing::Range<std::uint32_t>(1, 9));

}  // namespace
}  // namespace chat::doc
