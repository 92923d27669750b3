/*
 * Exercises the chat document's message writers on a fresh crdt::Document, reading results back
 * with the message readers. Each test inserts messages with insert_message or
 * insert_message_with_new_id, then edits, deletes, reacts, pins or marks read. It checks both the
 * raw stored layout (keys, lists, nested maps) and what load_messages rebuilds from it. The
 * recurring check compares document heads before and after a call: equal heads prove that a no-op,
 * refused text or wrong channel wrote nothing.
 */
#include "doc/message_writers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/message_readers.hpp"
#include "doc_fixture.hpp"

namespace chat::doc {
namespace {

using testing::has_key;
using testing::heads;
using testing::map_at;
using testing::put;

// Builds a minimal message with a fixed author "u1" and timestamp 100, which tests override field
// by field. Leaving the parent as nullopt makes it a top-level message.
NewMessage text_message(std::string text, std::optional<std::string> parent = std::nullopt) {
  NewMessage m;
  m.author = "u1";
  m.text = std::move(text);
  m.ts = 100;
  m.parent = std::move(parent);
  return m;
}

// On a miss this records a non-fatal failure naming the id and returns crdt::ROOT, so the test
// goes on and later reads fail their own checks instead of dereferencing an empty optional.
crdt::ObjId stored(const crdt::Document& doc, std::string_view channel, std::string_view id) {
  auto m = find_message_obj(doc, channel, id);
  EXPECT_TRUE(m.has_value()) << id;
  return m.value_or(crdt::ROOT);
}

// Copies each key out of the string_view range into an owned string. The expected list in the
// layout test is in sorted order, so comparisons assume doc.keys yields keys in that order.
std::vector<std::string> keys_of(const crdt::Document& doc, const crdt::ObjId& map) {
  std::vector<std::string> out;
  for (std::string_view k : doc.keys(map)) out.emplace_back(k);
  return out;
}

TEST(InsertMessage, WritesTheStoredLayout) {
  crdt::Document doc;
  NewMessage m = text_message("hi @ann");
  // Two emojis with three users and one user are stored flat, one entry per pair: 3 + 1 = 4
  // entries. Index 2 is the first emoji's third user, "u3".
  m.reactions = {{"\U0001F44D", {"u1", "u2", "u3"}}, {"x", {"u4"}}};
  // The start of 3 is the offset of '@' in "hi @ann" (h=0, i=1, space=2).
  m.mentions = {Mention{"u_ann", 3, 4, true}};
  m.history = {{"hello", 90}, {"hey", 95}};
  m.edited = true;
  // insert_message returns the id it was given.
  EXPECT_EQ(insert_message(doc, "c1", "m1", m), "m1");

  crdt::ObjId s = stored(doc, "c1", "m1");
  EXPECT_EQ(keys_of(doc, s),
            (std::vector<std::string>{"author", "edited", "history", "id", "mentions", "parent",
                                      "reactions", "text", "ts"}));
  // A message with no parent still gets a "parent" key, holding an empty string rather than being
  // left out.
  EXPECT_EQ(doc_get_string(doc, s, "parent"), "");
  EXPECT_EQ(doc_get_text(doc, s, "text"), "hi @ann");
  EXPECT_EQ(doc.get(s, "ts")->first, crdt::ScalarValue(std::int64_t{100}));
  crdt::ObjId reactions = *get_list(doc, s, "reactions");
  EXPECT_EQ(doc.length(reactions), 4u) << "one entry per (emoji, user)";
  crdt::ObjId third = doc.get(reactions, 2)->second;
  EXPECT_EQ(doc_get_string(doc, third, "user"), "u3");
  crdt::ObjId mention = doc.get(*get_list(doc, s, "mentions"), 0)->second;
  EXPECT_EQ(doc.get(mention, "start")->first, crdt::ScalarValue(std::int64_t{3}));
  EXPECT_EQ(doc_get_bool(doc, mention, "agent"), true);
  crdt::ObjId first_edit = doc.get(*get_list(doc, s, "history"), 0)->second;
  EXPECT_EQ(doc_get_string(doc, first_edit, "text"), "hello");

  // Reading back regroups the flat entries into one Reaction per emoji, in the order they were
  // given. pinned reads false because no "pinned" key was written.
  ChatMessage read = load_messages(doc, "c1").at(0);
  EXPECT_EQ(read.reactions,
            (std::vector<Reaction>{{"\U0001F44D", {"u1", "u2", "u3"}}, {"x", {"u4"}}}));
  EXPECT_EQ(read.history, m.history);
  EXPECT_TRUE(read.edited);
  EXPECT_FALSE(read.pinned);
}

// Even empty text is stored as a Text object of length 0, not left out or stored as a scalar.
TEST(InsertMessage, AnEmptyTextGetsAnEmptyTextObject) {
  crdt::Document doc;
  insert_message(doc, "c1", "m1", text_message(""));
  crdt::ObjId s = stored(doc, "c1", "m1");
  auto text = doc.get(s, "text");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->first.object_type(), crdt::ObjType::Text);
  EXPECT_EQ(doc.length(text->second), 0u);
}

// Ids are checked across all channels: message_id_exists takes no channel. A repeat insert in the
// same or another channel returns the id but leaves the heads unchanged.
TEST(InsertMessage, AnExistingIdIsNeverReusedInAnyChannel) {
  crdt::Document doc;
  insert_message(doc, "c1", "m1", text_message("first"));
  auto before = heads(doc);
  EXPECT_EQ(insert_message(doc, "c1", "m1", text_message("first")), "m1");
  EXPECT_EQ(insert_message(doc, "c2", "m1", text_message("elsewhere")), "m1");
  EXPECT_EQ(heads(doc), before);
  EXPECT_EQ(load_messages(doc, "c1").size(), 1u);
  EXPECT_TRUE(load_messages(doc, "c2").empty());
  EXPECT_TRUE(message_id_exists(doc, "m1"));
  EXPECT_FALSE(message_id_exists(doc, "m2"));
}

// A text that is not UTF-8 cannot go into a text object. The failed splice used to be ignored:
// a send stored a message without its text, an edit filed the old text in the history and
// marked the message edited while the text stayed. Now neither writes anything.
TEST(MessageWriters, ATextThatIsNotUtf8WritesNothing) {
  crdt::Document doc;
  insert_message(doc, "c1", "m1", text_message("A"));
  auto before = heads(doc);
  // Each of these four byte strings is invalid UTF-8. Each round tries both a new insert under
  // "m2" and an edit of m1.
  for (std::string bad : {"cut \xc3", "\xff", "surrogate \xed\xa0\x80", "overlong \xc0\xaf"}) {
    // The returned id is the same whether or not anything was stored, so the return value does not
    // tell success. Storage is checked through message_id_exists.
    EXPECT_EQ(insert_message(doc, "c1", "m2", text_message(bad)), "m2") << bad;
    put_message_text(doc, "c1", "m1", bad, 200);
  }
  // All eight calls together left the heads unchanged.
  EXPECT_EQ(heads(doc), before);
  EXPECT_FALSE(message_id_exists(doc, "m2"));
  ChatMessage m = load_messages(doc, "c1").at(0);
  EXPECT_EQ(m.text, "A");
  EXPECT_FALSE(m.edited);
  EXPECT_TRUE(m.history.empty());
  // Valid text beyond ASCII still goes in whole.
  insert_message(doc, "c1", "m3", text_message("h\xc3\xa9llo \xf0\x9f\x94\xa5"));
  // Index 1, because m2 was never stored.
  EXPECT_EQ(load_messages(doc, "c1").at(1).text, "h\xc3\xa9llo \xf0\x9f\x94\xa5");
}

// Generated ids are "m_" plus 32 lower-case hex digits (34 characters), laid out as an undashed
// version-4 UUID. Hex position 12 holds the version nibble '4', and position 16 holds the variant
// nibble, one of 8, 9, a or b.
TEST(InsertMessageWithNewId, MakesVersion4Ids) {
  crdt::Document doc;
  std::string a = insert_message_with_new_id(doc, "c1", text_message("a"));
  std::string b = insert_message_with_new_id(doc, "c1", text_message("b"));
  EXPECT_NE(a, b);
  for (const std::string& id : {a, b}) {
    ASSERT_EQ(id.size(), 34u) << id;
    EXPECT_EQ(id.substr(0, 2), "m_");
    std::string hex = id.substr(2);
    EXPECT_FALSE(has_non_hex_digit(hex));
    EXPECT_EQ(hex.find_first_of("ABCDEF"), std::string::npos) << "lower case";
    EXPECT_EQ(hex[12], '4') << "version nibble";
    EXPECT_NE(std::string("89ab").find(hex[16]), std::string::npos) << "variant nibble";
  }
  auto messages = load_messages(doc, "c1");
  ASSERT_EQ(messages.size(), 2u);
  // load_messages returns messages in insertion order.
  EXPECT_EQ(messages[0].id, a);
  EXPECT_EQ(messages[1].id, b);
}

// An edit to the same text writes nothing. A real edit files the replaced text under the edit's
// own timestamp. A→B at 200 files {A,200}, then B→A at 300 files {B,300}. The message ends as A
// and is still marked edited, though it matches the original.
TEST(PutMessageText, KeepsEveryReplacedTextInTheHistory) {
  crdt::Document doc;
  insert_message(doc, "c1", "m1", text_message("A"));

  auto before = heads(doc);
  put_message_text(doc, "c1", "m1", "A", 200);
  EXPECT_EQ(heads(doc), before) << "editing to the same text writes nothing";
  EXPECT_FALSE(load_messages(doc, "c1")[0].edited);

  put_message_text(doc, "c1", "m1", "B", 200);
  put_message_text(doc, "c1", "m1", "A", 300);
  ChatMessage m = load_messages(doc, "c1")[0];
  EXPECT_EQ(m.text, "A");
  EXPECT_TRUE(m.edited);
  EXPECT_EQ(m.history, (std::vector<EditRecord>{{"A", 200}, {"B", 300}}));
}

TEST(PutMessageText, AMissingOrNonTextBodyReadsEmptyAndIsReplaced) {
  crdt::Document doc;
  insert_message(doc, "c1", "m1", text_message("x"));
  crdt::ObjId s = stored(doc, "c1", "m1");
  // Overwrites the Text object with a scalar and removes the history list, simulating a body
  // written by another peer.
  put(doc, s, "text", "scalar");
  ASSERT_TRUE(doc.remove(s, "history").ok());
  put_message_text(doc, "c1", "m1", "new", 5);
  ChatMessage m = load_messages(doc, "c1")[0];
  EXPECT_EQ(m.text, "new");
  // The scalar read as the empty string, so "" is filed at timestamp 5 in a freshly created
  // history list.
  EXPECT_EQ(m.history, (std::vector<EditRecord>{{"", 5}}));
}

// m1 lives in c1. Every writer aimed at it through c2, which exists but holds another message, or
// through a channel with no messages, leaves the heads unchanged.
TEST(MessageWriters, ATargetNamedInTheWrongChannelIsLeftAlone) {
  crdt::Document doc;
  insert_message(doc, "c1", "m1", text_message("A"));
  insert_message(doc, "c2", "other", text_message("B"));
  auto before = heads(doc);
  put_message_text(doc, "c2", "m1", "changed", 1);
  delete_message(doc, "c2", "m1");
  put_reaction(doc, "c2", "m1", "x", "u1");
  remove_reaction(doc, "c2", "m1", "x", "u1");
  pin_message(doc, "c2", "m1", true);
  put_message_text(doc, "c_none", "m1", "changed", 1);
  delete_message(doc, "c_none", "m1");
  EXPECT_EQ(heads(doc), before);
  EXPECT_EQ(load_messages(doc, "c1")[0].text, "A");
}

// Deleting a parent leaves its reply in place, still naming "top" as parent though that id no
// longer exists. The remaining order is kept.
TEST(DeleteMessage, RemovesTheFirstMatchAndLeavesRepliesInPlace) {
  crdt::Document doc;
  insert_message(doc, "c1", "top", text_message("top"));
  insert_message(doc, "c1", "r1", text_message("reply", "top"));
  insert_message(doc, "c1", "next", text_message("next"));
  delete_message(doc, "c1", "top");
  auto messages = load_messages(doc, "c1");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, "r1");
  EXPECT_EQ(messages[0].parent, "top");
  EXPECT_EQ(messages[1].id, "next");
  EXPECT_FALSE(message_id_exists(doc, "top"));
}

// A repeated put and a removal of a user who never reacted both leave the heads unchanged.
// Removing the last entry empties the list but keeps it.
TEST(Reactions, AddOnceRemoveOnceAndNeverCreateAListToRemoveFrom) {
  crdt::Document doc;
  insert_message(doc, "c1", "m1", text_message("A"));
  put_reaction(doc, "c1", "m1", "\U0001F525", "u1");
  auto before = heads(doc);
  put_reaction(doc, "c1", "m1", "\U0001F525", "u1");
  EXPECT_EQ(heads(doc), before);
  EXPECT_EQ(load_messages(doc, "c1")[0].reactions, (std::vector<Reaction>{{"\U0001F525", {"u1"}}}));

  remove_reaction(doc, "c1", "m1", "\U0001F525", "u2");
  EXPECT_EQ(heads(doc), before);
  remove_reaction(doc, "c1", "m1", "\U0001F525", "u1");
  EXPECT_TRUE(load_messages(doc, "c1")[0].reactions.empty());

  // A list written by a peer with a duplicate: one removal takes one entry.
  crdt::ObjId s = stored(doc, "c1", "m1");
  crdt::ObjId reactions = *get_list(doc, s, "reactions");
  for (int i = 0; i < 2; ++i) {
    // Appends the same (emoji, user) pair twice at the list's end, as another peer might. One
    // remove_reaction then takes only one of them, leaving length 1.
    crdt::ObjId entry = *doc.insert_object(reactions, doc.length(reactions), crdt::ObjType::Map);
    put(doc, entry, "emoji", "x");
    put(doc, entry, "user", "u1");
  }
  remove_reaction(doc, "c1", "m1", "x", "u1");
  EXPECT_EQ(doc.length(reactions), 1u);

  ASSERT_TRUE(doc.remove(s, "reactions").ok());
  before = heads(doc);
  // With the "reactions" key gone, removal neither creates the list nor writes anything.
  // put_reaction, by contrast, recreates it.
  remove_reaction(doc, "c1", "m1", "x", "u1");
  EXPECT_EQ(heads(doc), before);
  EXPECT_FALSE(has_key(doc, s, "reactions"));
  put_reaction(doc, "c1", "m1", "x", "u1");
  EXPECT_EQ(load_messages(doc, "c1")[0].reactions, (std::vector<Reaction>{{"x", {"u1"}}}));
}

TEST(PinMessage, WritesOnlyAChange) {
  crdt::Document doc;
  insert_message(doc, "c1", "m1", text_message("A"));
  auto before = heads(doc);
  // An absent "pinned" key reads as false, so unpinning an unpinned message writes no key.
  pin_message(doc, "c1", "m1", false);
  EXPECT_EQ(heads(doc), before);
  EXPECT_FALSE(has_key(doc, stored(doc, "c1", "m1"), "pinned"));
  pin_message(doc, "c1", "m1", true);
  before = heads(doc);
  pin_message(doc, "c1", "m1", true);
  EXPECT_EQ(heads(doc), before);
  EXPECT_TRUE(load_messages(doc, "c1")[0].pinned);
  pin_message(doc, "c1", "m1", false);
  EXPECT_FALSE(load_messages(doc, "c1")[0].pinned);
}

TEST(MarkRead, WritesAnyDifferentCountAndCreatesTheMapsRegardless) {
  crdt::Document doc;
  // A count of 0 creates the read map and its c1 map but no "u1" entry, since an absent count
  // reads the same.
  mark_read(doc, "c1", "u1", 0);
  crdt::ObjId counts = *get_map(doc, *get_map(doc, crdt::ROOT, "read"), "c1");
  EXPECT_FALSE(has_key(doc, counts, "u1"));

  mark_read(doc, "c1", "u1", 5);
  auto before = heads(doc);
  mark_read(doc, "c1", "u1", 5);
  EXPECT_EQ(heads(doc), before);
  // A lower count still replaces 5; any different value is written.
  mark_read(doc, "c1", "u1", 3);
  EXPECT_EQ(read_count(doc, "c1", "u1"), 3);
}

}  // namespace
}  // namespace chat::doc
