/*
 * Tests the person writers and the draft helpers against a bare crdt::Document. put_person
 * compares each field with its stored reading, writes only what differs, and reports whether it
 * wrote. seed_person writes every field unconditionally. Each draft is one Text object per key
 * under "drafts", edited in place.
 */
#include "doc/people.hpp"

#include <gtest/gtest.h>

#include "doc/readers.hpp"
#include "doc_fixture.hpp"

namespace chat::doc {
namespace {

using testing::has_key;
using testing::heads;
using testing::map_at;
using testing::put;

TEST(PutPerson, WritesOnlyTheFieldsThatDiffer) {
  crdt::Document doc;
  // A true result means something was written. The person reads back with agent false.
  EXPECT_TRUE(put_person(doc, "u_a", "Ann", "AN", 3, PresenceStatus::Idle));
  EXPECT_EQ(list_people(doc),
            (std::vector<Person>{{"u_a", "Ann", "AN", 3, false, PresenceStatus::Idle}}));

  auto before = heads(doc);
  EXPECT_FALSE(put_person(doc, "u_a", "Ann", "AN", 3, PresenceStatus::Idle));
  EXPECT_EQ(heads(doc), before);

  // Only the status changed: one put, and the answer says something was written.
  EXPECT_TRUE(put_person(doc, "u_a", "Ann", "AN", 3, PresenceStatus::Offline));
  // Only the status differed, so the diff since before is one change holding one operation.
  auto changes = doc.get_changes(before);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].op_count(), 1u);
  EXPECT_EQ(list_people(doc)[0].status, PresenceStatus::Offline);
}

TEST(PutPerson, ANewRecordLeavesOutValuesThatReadAsTheDefault) {
  crdt::Document doc;
  // Empty name and colour 0 are left out because absent keys read that way, but the status is
  // still written.
  EXPECT_TRUE(put_person(doc, "u_new", "", "NN", 0, PresenceStatus::Online));
  crdt::ObjId p = map_at(doc, {"users", "u_new"});
  EXPECT_FALSE(has_key(doc, p, "name"));
  EXPECT_FALSE(has_key(doc, p, "color_idx"));
  EXPECT_EQ(doc_get_string(doc, p, "status"), "online");
  EXPECT_FALSE(has_key(doc, p, "agent"));
}

TEST(PutPerson, ReplacesAStoredValueOfAnotherKind) {
  crdt::Document doc;
  crdt::ObjId p = map_at(doc, {"users", "u_a"});
  // A double 2.0 reads as colour 2 and so is kept as a double. An integer under "name" reads as an
  // empty string, differs from "Ann", and is replaced.
  put(doc, p, "color_idx", 2.0);         // reads as 2: equal, not rewritten
  put(doc, p, "name", std::int64_t{5});  // reads as empty: rewritten
  EXPECT_TRUE(put_person(doc, "u_a", "Ann", "", 2, PresenceStatus::Online));
  EXPECT_EQ(doc_get(doc, p, "color_idx")->first, crdt::ScalarValue(2.0));
  EXPECT_EQ(doc_get_string(doc, p, "name"), "Ann");
}

TEST(SeedPerson, WritesEveryFieldEvenWhenEqual) {
  crdt::Document doc;
  seed_person(doc, "u_a", "", "", 0, PresenceStatus::Dnd);
  crdt::ObjId p = map_at(doc, {"users", "u_a"});
  EXPECT_EQ(doc_get_string(doc, p, "name"), "");
  EXPECT_EQ(doc_get_i64(doc, p, "color_idx"), 0);
  EXPECT_EQ(doc_get_string(doc, p, "status"), "dnd");
  auto before = heads(doc);
  // Repeating an identical seed still produces a new change.
  seed_person(doc, "u_a", "", "", 0, PresenceStatus::Dnd);
  EXPECT_NE(heads(doc), before);
}

TEST(Drafts, ReadWriteAndClearThroughOneTextObject) {
  crdt::Document doc;
  EXPECT_EQ(draft_text(doc, "c1"), "");
  EXPECT_FALSE(has_key(doc, crdt::ROOT, "drafts")) << "reading creates nothing";

  // draft_text_object returns the same object after a later edit, so drafts are spliced rather
  // than replaced.
  set_draft_text(doc, "c1", "hello w\xC3\xB6rld");
  EXPECT_EQ(draft_text(doc, "c1"), "hello w\xC3\xB6rld");
  crdt::ObjId text = draft_text_object(doc, "c1");
  set_draft_text(doc, "c1", "hello there");
  EXPECT_EQ(draft_text(doc, "c1"), "hello there");
  EXPECT_EQ(draft_text_object(doc, "c1"), text) << "edited in place, not replaced";

  auto before = heads(doc);
  set_draft_text(doc, "c1", "hello there");
  EXPECT_EQ(heads(doc), before);
  // Invalid UTF-8 leaves the heads unchanged, whether the draft is new (c2) or existing (c1).
  set_draft_text(doc, "c2", "not UTF-8 \xff");
  set_draft_text(doc, "c1", "not UTF-8 \xc3");
  EXPECT_EQ(heads(doc), before) << "a text the document cannot hold changes no draft";
  EXPECT_EQ(draft_text(doc, "c1"), "hello there");

  // Clearing empties the text but keeps the same object.
  clear_draft(doc, "c1");
  EXPECT_EQ(draft_text(doc, "c1"), "");
  EXPECT_EQ(draft_text_object(doc, "c1"), text);
}

TEST(Drafts, AScalarUnderTheKeyReadsEmptyAndIsReplacedByText) {
  crdt::Document doc;
  put(doc, map_at(doc, {"drafts"}), "c1", "typed long ago");
  // A scalar under the draft key reads as empty, and set_draft_text replaces it with a Text
  // object.
  EXPECT_EQ(draft_text(doc, "c1"), "");
  set_draft_text(doc, "c1", "new");
  EXPECT_EQ(doc_get_text(doc, map_at(doc, {"drafts"}), "c1"), "new");
}

TEST(Drafts, ClearingAMissingDraftLeavesAnEmptyTextObject) {
  crdt::Document doc;
  // Clearing a draft that was never written creates an empty Text object under the key.
  clear_draft(doc, "c1::t::m_top");
  crdt::ObjId drafts = map_at(doc, {"drafts"});
  EXPECT_EQ(doc_get_text(doc, drafts, "c1::t::m_top"), "");
}

}  // namespace
}  // namespace chat::doc
