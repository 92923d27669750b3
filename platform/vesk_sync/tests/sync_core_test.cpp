// Two documents kept in sync through their cores over in-memory links: convergence after
// concurrent edits, catching up after a reconnect, recovery from a lying Bloom filter, and
// peers whose messages break the protocol.

#include <gtest/gtest.h>

#include <functional>

#include "doc_dump.hpp"
#include "memory_pipe.hpp"

namespace vesk_sync::testing {
namespace {

using crdt::ObjId;
using crdt::ObjType;
using crdt::ROOT;

// Ids of the list and text objects that base_document creates; they stay valid on both sides of a
// Pair because B's document is a fork of A's.
struct Shape {
  ObjId items, note;
};

// One commit with a title, a counter at 0, a list holding "x" and the text "hello", recording the
// object ids in shape.
crdt::Document base_document(Shape& shape) {
  crdt::Document doc;
  EXPECT_TRUE(doc.put(ROOT, "title", "base"));
  EXPECT_TRUE(doc.put(ROOT, "count", crdt::Counter{0}));
  shape.items = *doc.put_object(ROOT, "items", ObjType::List);
  EXPECT_TRUE(doc.insert(shape.items, 0, "x"));
  shape.note = *doc.put_object(ROOT, "note", ObjType::Text);
  EXPECT_TRUE(doc.splice_text(shape.note, 0, 0, "hello"));
  doc.commit();
  return doc;
}

// `n` changes of list inserts, text splices, puts and counter increments.
void write_changes(crdt::Document& doc, const Shape& shape, const std::string& who, int n) {
  // Each iteration is one commit: it appends tag to the list and " tag" to the text, overwrites
  // title, sets the key named by who to i and adds 1 to count, so n changes raise count by n and
  // add n list items.
  for (int i = 0; i < n; ++i) {
    const std::string tag = who + std::to_string(i);
    ASSERT_TRUE(doc.insert(shape.items, doc.length(shape.items), tag));
    ASSERT_TRUE(doc.splice_text(shape.note, doc.length(shape.note), 0, " " + tag));
    ASSERT_TRUE(doc.put(ROOT, "title", "title by " + tag));
    ASSERT_TRUE(doc.put(ROOT, who, static_cast<std::int64_t>(i)));
    ASSERT_TRUE(doc.increment(ROOT, "count", 1));
    doc.commit();
  }
}

// Gives -1 when count is absent, not a scalar or not a counter, so a failed read can never equal
// an expected count.
std::int64_t counter(const crdt::Document& doc) {
  auto v = doc.get(ROOT, "count");
  if (!v || !v->first.scalar()) return -1;
  const auto* c = std::get_if<crdt::Counter>(&v->first.scalar()->content);
  return c ? c->value : -1;
}

struct Pair {
  // shape is declared before a_store, so it exists when base_document fills it; b_store starts as
  // a fork, sharing the base commit, and the cores come after the stores they use.
  Pair() : a_store(base_document(shape)), b_store(a_store.doc.fork()) {}
  Shape shape;
  MemoryStore a_store;
  MemoryStore b_store;
  CapturedLog log;
  // Both cores write to one captured log, so a test can check that nothing at all was logged.
  SyncCore a{a_store, log.logger};
  SyncCore b{b_store, log.logger};
};

void expect_converged(crdt::Document& a, crdt::Document& b) {
  EXPECT_EQ(a.get_heads(), b.get_heads());
  EXPECT_EQ(crdt::testing::dump(a), crdt::testing::dump(b));
}

TEST(SyncCore, ConcurrentEditsOnBothSidesConvergeAndThenFollowEachPush) {
  Pair p;
  write_changes(p.a_store.doc, p.shape, "a", 20);
  write_changes(p.b_store.doc, p.shape, "b", 15);
  Connection link(p.a, p.b);
  link.open();
  link.pump();
  expect_converged(p.a_store.doc, p.b_store.doc);
  // 20 + 15 increments from 0 give 35; the list holds the base "x" plus 35 appended tags, 36.
  EXPECT_EQ(counter(p.a_store.doc), 35);
  EXPECT_EQ(p.a_store.doc.length(p.shape.items), 36u);
  EXPECT_EQ(p.a.synced_sessions(), 1u);
  EXPECT_EQ(p.b.synced_sessions(), 1u);
  EXPECT_GT(p.a_store.persists, 0);
  EXPECT_GT(p.b_store.persists, 0);

  // Later local changes travel as pushes, in both directions, interleaved.
  for (int round = 0; round < 5; ++round) {
    write_changes(p.a_store.doc, p.shape, "pa" + std::to_string(round), 2);
    EXPECT_TRUE(p.a.publish_local());
    write_changes(p.b_store.doc, p.shape, "pb" + std::to_string(round), 1);
    EXPECT_TRUE(p.b.publish_local());
    link.pump();
  }
  // Every local change has already been pushed, so there is nothing to publish.
  EXPECT_FALSE(p.a.publish_local());
  expect_converged(p.a_store.doc, p.b_store.doc);
  // 35 plus 5 rounds of 2 + 1 changes gives 50.
  EXPECT_EQ(counter(p.b_store.doc), 50);
  EXPECT_FALSE(link.a_out->closed);
  EXPECT_FALSE(link.b_out->closed);
  // A sync without faults logs nothing.
  EXPECT_EQ(p.log.text(), "");
}

TEST(SyncCore, DocumentsWithoutCommonHistoryMergeWhole) {
  MemoryStore a_store, b_store;
  ASSERT_TRUE(a_store.doc.put(ROOT, "left", "a"));
  ASSERT_TRUE(b_store.doc.put(ROOT, "right", "b"));
  a_store.doc.commit();
  b_store.doc.commit();
  CapturedLog log;
  SyncCore a(a_store, log.logger), b(b_store, log.logger);
  Connection link(a, b);
  link.open();
  link.pump();
  expect_converged(a_store.doc, b_store.doc);
  EXPECT_TRUE(a_store.doc.get(ROOT, "right").has_value());
}

TEST(SyncCore, APeerThatReconnectsAfterAThousandChangesCatchesUpWithThemOnly) {
  Pair p;
  Connection first(p.a, p.b);
  first.open();
  first.pump();
  // Closes session 1 on both cores, after both have seen each other's heads.
  first.drop();

  write_changes(p.a_store.doc, p.shape, "a", 1000);
  write_changes(p.b_store.doc, p.shape, "b", 3);  // B's heads are unknown to A
  // The new connection uses session id 2.
  Connection again(p.a, p.b, 2);
  again.open();
  again.pump();
  expect_converged(p.a_store.doc, p.b_store.doc);
  EXPECT_EQ(counter(p.b_store.doc), 1003);
  // The Bloom filter kept the history both had from being sent again.
  EXPECT_GE(again.changes_to_b, 1000u);
  // At least the 1000 new changes must reach B; the upper bound allows a few resent changes but
  // fails if the shared history were sent again in bulk.
  EXPECT_LT(again.changes_to_b, 1050u);
  // A receives exactly B's three new changes.
  EXPECT_EQ(again.changes_to_a, 3u);
}

TEST(SyncCore, ChangesHiddenByAFilterThatSaysMaybeToEverythingStillArrive) {
  Pair p;
  write_changes(p.a_store.doc, p.shape, "a", 10);
  write_changes(p.b_store.doc, p.shape, "b", 10);
  Connection link(p.a, p.b);
  link.open();
  // B's Hello goes to A with every bit of its filter set: A's reply holds nothing back that B
  // lacks only because the heads B answers with afterwards show it.
  wire::Message hello = decoded(link.b_out->frames.front());
  link.b_out->frames.pop_front();
  auto& h = std::get<wire::Hello>(hello);
  // Eight bytes of 0xff set every bit, so any hash tested against the filter reads as present.
  h.have = *HashBloom::from_parts(64, 1, std::vector<std::uint8_t>(8, 0xff));
  // Session 1 is the id Connection gave both ends.
  p.a.receive(1, std::move(hello));
  link.pump();
  expect_converged(p.a_store.doc, p.b_store.doc);
  EXPECT_EQ(counter(p.a_store.doc), 20);
}

TEST(SyncCore, ChangesWhoseDependenciesAreMissingWaitAndAreAskedFor) {
  Pair p;
  Connection link(p.a, p.b);
  link.open();
  link.pump();
  // A's newest three changes reach B without the two before them.
  write_changes(p.a_store.doc, p.shape, "a", 5);
  // B's heads are A's heads before the five changes, so exactly those five come back; all[1] is
  // the one all[2] depends on.
  std::vector<crdt::Change> all = p.a_store.doc.get_changes(p.b_store.doc.get_heads());
  ASSERT_EQ(all.size(), 5u);
  // Handed straight to B's core, bypassing the link, so all[0] and all[1] never arrive.
  p.b.receive(1, wire::Changes{false, {all[2], all[3], all[4]}});
  EXPECT_EQ(counter(p.b_store.doc), 0) << "nothing applies before its dependencies";
  ASSERT_FALSE(link.b_out->frames.empty());
  wire::Message need = decoded(link.b_out->frames.back());
  ASSERT_TRUE(std::holds_alternative<wire::Need>(need));
  // Only all[1], the missing dependency of the earliest held change, is named; all[0] cannot be
  // known missing until all[1] arrives.
  EXPECT_EQ(std::get<wire::Need>(need).hashes, std::vector{all[1].hash()});
  // A answers the Need with change 1; B then asks for change 0.
  link.pump();
  expect_converged(p.a_store.doc, p.b_store.doc);
  EXPECT_EQ(counter(p.b_store.doc), 5);
}

TEST(SyncCore, AMessageThatBreaksTheProtocolClosesOnlyItsConnectionAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<wire::Message(Pair&, Connection&)> message;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a second Hello",
       [](Pair& p, Connection&) {
         // B already took this session's Hello while bad was pumped, so any further Hello breaks
         // the protocol.
         return wire::Message{wire::Hello{p.b_store.doc.get_heads(), {}}};
       },
       "a second Hello"},
      {"a change reusing an actor's sequence number",
       [](Pair& p, Connection& good) {
         // A sound change first: the whole batch is refused, not just the bad change.
         crdt::Document other = p.a_store.doc.fork();
         EXPECT_TRUE(other.put(ROOT, "sound", true));
         other.commit();
         // sound applies on its own and comes first in the batch, so the test shows it is refused
         // together with rival.
         crdt::Change sound = other.get_changes(p.a_store.doc.get_heads()).back();
         // rival is built before A writes its real next change; once that change reaches B, rival
         // reuses its actor and sequence number.
         crdt::Change rival = rival_next_change(p.a_store.doc);
         write_changes(p.a_store.doc, p.shape, "a", 1);
         p.a.publish_local();
         // B holds A's real change before the batch arrives, so rival contradicts what B has.
         good.pump();
         return wire::Message{wire::Changes{false, {sound, rival}}};
       },
       "do not apply"},
      {"a blob request on the document's stream",
       [](Pair&, Connection&) { return wire::Message{wire::BlobWant{}}; }, "does not belong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    // A writes three changes so the setup sync carries data.
    write_changes(p.a_store.doc, p.shape, "a", 3);
    Connection good(p.a, p.b, 1);
    good.open();
    good.pump();
    // A second peer of B: the one that misbehaves.
    MemoryStore bad_store(p.a_store.doc.fork());
    SyncCore bad_core(bad_store, p.log.logger);
    Connection bad(bad_core, p.b, 2);
    bad.open();
    bad.pump();
    ASSERT_FALSE(bad.b_out->closed);

    wire::Message message = c.message(p, good);
    const std::vector<crdt::ChangeHash> heads = p.b_store.doc.get_heads();
    const std::string before = crdt::testing::dump(p.b_store.doc);
    // B takes the message as coming from session 2, the bad peer.
    p.b.receive(2, std::move(message));
    EXPECT_TRUE(bad.b_out->closed);
    EXPECT_NE(bad.b_out->close_reason.find(c.reason), std::string::npos) << bad.b_out->close_reason;
    // Connection::open names B's peer "a" on both sessions, hence this text.
    EXPECT_NE(p.log.text().find("closed the connection to a"), std::string::npos);
    EXPECT_EQ(p.b_store.doc.get_heads(), heads);
    EXPECT_EQ(crdt::testing::dump(p.b_store.doc), before);
    // Only session 1, the good connection, remains.
    EXPECT_EQ(p.b.session_count(), 1u);

    // The other connection goes on.
    write_changes(p.a_store.doc, p.shape, "later", 1);
    p.a.publish_local();
    good.pump();
    EXPECT_FALSE(good.b_out->closed);
    expect_converged(p.a_store.doc, p.b_store.doc);
  }
}

TEST(SyncCore, TooManyWaitingChangesCloseTheConnection) {
  Pair p;
  CapturedLog log;
  // A core over B's store with SyncLimits{512}; the 39 waiting changes below must exceed its
  // limit.
  SyncCore small(p.b_store, log.logger, SyncLimits{512});
  Connection link(p.a, small);
  link.open();
  link.pump();
  write_changes(p.a_store.doc, p.shape, "a", 40);
  std::vector<crdt::Change> all = p.a_store.doc.get_changes(p.b_store.doc.get_heads());
  // 40 changes minus the first leaves 39, each depending through the others on the missing one, so
  // none can apply.
  all.erase(all.begin());  // everything waits for the first
  const auto heads = p.b_store.doc.get_heads();
  small.receive(1, wire::Changes{false, all});
  EXPECT_TRUE(link.b_out->closed);
  EXPECT_NE(log.text().find("wait for dependencies"), std::string::npos) << log.text();
  // Nothing from the refused batch was applied.
  EXPECT_EQ(p.b_store.doc.get_heads(), heads);
}

TEST(SyncCore, AppliedChangesAreAcknowledgedOnlyOnceTheStoreHasThem) {
  Pair p;
  Connection link(p.a, p.b);
  link.open();
  link.pump();
  // With persisting failing, B applies the change in memory but must not acknowledge it.
  p.b_store.fail_persist = true;
  write_changes(p.a_store.doc, p.shape, "a", 1);
  p.a.publish_local();
  ASSERT_TRUE(link.deliver_one(*link.a_out, p.b));
  EXPECT_EQ(counter(p.b_store.doc), 1);
  EXPECT_TRUE(link.b_out->frames.empty()) << "no Heads while the change is not on disk";
  p.b_store.fail_persist = false;
  write_changes(p.a_store.doc, p.shape, "a", 1);
  p.a.publish_local();
  // This delivery persists, and B sends exactly one frame, a Heads acknowledging what the store
  // now holds.
  ASSERT_TRUE(link.deliver_one(*link.a_out, p.b));
  ASSERT_EQ(link.b_out->frames.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<wire::Heads>(decoded(link.b_out->frames.front())));
}

}  // namespace
}  // namespace vesk_sync::testing
