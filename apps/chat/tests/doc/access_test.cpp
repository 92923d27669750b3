/*
 * Checks the typed readers over CRDT documents and the writers built on them. Each reader returns
 * a value only for its own kind of entry and returns nothing for anything else. The ensure_*
 * helpers keep an existing object of the right kind and replace an entry of any other kind, while
 * the *_or_stop writers end the process with a text naming the refused operation. The byte-class
 * predicates, id shape checks, display-name rules and the legacy step-key iteration are tested
 * with tables of cases. Documents are built through the fixture helpers put, map_at and heads.
 */
#include "doc/access.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "doc_fixture.hpp"

namespace chat::doc {
namespace {

using testing::heads;
using testing::map_at;
using testing::put;

// These are the saturation bounds that out-of-range numbers are clamped to.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(DocGetI64, CoercesEveryNumericScalarAndRefusesTheRest) {
  struct Case {
    const char* what;
    crdt::ScalarValue stored;
    std::optional<std::int64_t> expected;
  };
  // Unsigned values keep their 64 bits read as signed: 2^64−1 becomes −1 and 2^63 becomes the
  // minimum. Doubles truncate toward zero, NaN becomes 0, and doubles beyond the range clamp to
  // the bound on their side. Counters and timestamps give their number, and every other kind gives
  // nothing.
  const std::vector<Case> cases = {
      {"signed", crdt::ScalarValue(std::int64_t{-42}), -42},
      {"unsigned max wraps", crdt::ScalarValue(std::numeric_limits<std::uint64_t>::max()), -1},
      {"unsigned above i64 max", crdt::ScalarValue(std::uint64_t{1} << 63), kMin},
      {"float truncates", crdt::ScalarValue(3.9), 3},
      {"negative float truncates toward zero", crdt::ScalarValue(-3.9), -3},
      {"NaN", crdt::ScalarValue(std::nan("")), 0},
      {"2^63 saturates", crdt::ScalarValue(9223372036854775808.0), kMax},
      {"infinity saturates", crdt::ScalarValue(std::numeric_limits<double>::infinity()), kMax},
      {"-2^63 is exact", crdt::ScalarValue(-9223372036854775808.0), kMin},
      {"below -2^63 saturates", crdt::ScalarValue(-1e300), kMin},
      {"counter", crdt::ScalarValue(crdt::Counter{7}), 7},
      {"timestamp", crdt::ScalarValue(crdt::Timestamp{1234}), 1234},
      {"numeric string", crdt::ScalarValue("12"), std::nullopt},
      {"boolean", crdt::ScalarValue(true), std::nullopt},
      {"null", crdt::ScalarValue(crdt::Null{}), std::nullopt},
      {"bytes", crdt::ScalarValue(crdt::Bytes{1, 2}), std::nullopt},
      {"unknown scalar", crdt::ScalarValue(crdt::UnknownScalar{99, {1}}), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case starts a fresh document, so the root holds exactly one entry.
    crdt::Document doc;
    put(doc, crdt::ROOT, "order", c.stored);
    EXPECT_EQ(doc_get_i64(doc, crdt::ROOT, "order"), c.expected) << c.what;
    // The same, read where the document keeps the value.
    int visited = 0;
    // view_as_i64 reads the value where the document keeps it, and it must agree with doc_get_i64
    // on every case.
    doc.for_each_entry(crdt::ROOT, [&](std::string_view, const crdt::ValueView& value) {
      EXPECT_EQ(view_as_i64(value), c.expected) << c.what << " in place";
      ++visited;
    });
    EXPECT_EQ(visited, 1);
  }

  crdt::Document doc;
  (void)map_at(doc, {"order"});
  // An object stored at the key reads as no number, just as a key that is absent does.
  EXPECT_EQ(doc_get_i64(doc, crdt::ROOT, "order"), std::nullopt) << "an object";
  EXPECT_EQ(doc_get_i64(doc, crdt::ROOT, "missing"), std::nullopt) << "absent";
}

TEST(DocGet, EachReaderAnswersOnlyForItsOwnKind) {
  crdt::Document doc;
  put(doc, crdt::ROOT, "s", "plain");
  put(doc, crdt::ROOT, "b", false);
  // "t" holds a text object, and "typed" is spliced into it at position 0.
  crdt::ObjId text = ensure_text(doc, crdt::ROOT, "t");
  ASSERT_TRUE(doc.splice_text(text, 0, 0, "typed").ok());
  crdt::ObjId map = ensure_map(doc, crdt::ROOT, "m");
  crdt::ObjId list = ensure_list(doc, crdt::ROOT, "l");

  EXPECT_EQ(doc_get_string(doc, crdt::ROOT, "s"), "plain");
  // A text object is not a string scalar, so doc_get_string returns nothing for it, and
  // doc_get_text likewise returns nothing for a string scalar.
  EXPECT_EQ(doc_get_string(doc, crdt::ROOT, "t"), std::nullopt);
  EXPECT_EQ(doc_get_string(doc, crdt::ROOT, "b"), std::nullopt);

  EXPECT_EQ(doc_get_text(doc, crdt::ROOT, "t"), "typed");
  EXPECT_EQ(doc_get_text(doc, crdt::ROOT, "s"), std::nullopt);

  EXPECT_EQ(doc_get_bool(doc, crdt::ROOT, "b"), false);
  EXPECT_EQ(doc_get_bool(doc, crdt::ROOT, "s"), std::nullopt);
  EXPECT_EQ(doc_get_bool(doc, crdt::ROOT, "missing"), std::nullopt);

  EXPECT_EQ(get_map(doc, crdt::ROOT, "m"), map);
  EXPECT_EQ(get_map(doc, crdt::ROOT, "l"), std::nullopt);
  EXPECT_EQ(get_list(doc, crdt::ROOT, "l"), list);
  EXPECT_EQ(get_list(doc, crdt::ROOT, "m"), std::nullopt);

  // doc_get returns a pair for a scalar entry, with the scalar as its first member. For an object
  // it returns nothing.
  auto scalar = doc_get(doc, crdt::ROOT, "s");
  ASSERT_TRUE(scalar.has_value());
  EXPECT_EQ(scalar->first, crdt::ScalarValue("plain"));
  EXPECT_EQ(doc_get(doc, crdt::ROOT, "m"), std::nullopt);

  // Reads under a parent of the wrong kind or a parent that does not exist fail softly.
  EXPECT_EQ(doc_get_string(doc, list, "s"), std::nullopt);
  // The id with counter 999 under the document's own actor names no object the document has, so
  // the read returns nothing instead of failing.
  EXPECT_EQ(doc_get_i64(doc, crdt::ObjId{999, doc.get_actor()}, "x"), std::nullopt);
}

TEST(Ensure, KeepsAnObjectOfTheRightKindAndReplacesAnythingElse) {
  crdt::Document doc;
  // A string already sits at the key, so ensure_list replaces it with a new empty list.
  put(doc, crdt::ROOT, "entries", "not a list");
  crdt::ObjId list = ensure_list(doc, crdt::ROOT, "entries");
  EXPECT_EQ(doc.object_type(list), crdt::ObjType::List);
  EXPECT_EQ(doc.length(list), 0u);
  EXPECT_EQ(get_list(doc, crdt::ROOT, "entries"), list);

  ASSERT_TRUE(doc.insert(list, 0, "kept").ok());
  // The heads stay the same across the second ensure_list, which shows it wrote nothing.
  auto before = heads(doc);
  EXPECT_EQ(ensure_list(doc, crdt::ROOT, "entries"), list);
  EXPECT_EQ(heads(doc), before) << "an existing list is returned untouched";
  EXPECT_EQ(doc.length(list), 1u);

  // Ensuring a different kind at the same key replaces the list with a new, empty text object.
  // Ensuring a map afterwards replaces that text in turn.
  crdt::ObjId text = ensure_text(doc, crdt::ROOT, "entries");
  EXPECT_NE(text, list);
  EXPECT_EQ(doc_get_text(doc, crdt::ROOT, "entries"), "");
  crdt::ObjId map = ensure_map(doc, crdt::ROOT, "entries");
  EXPECT_EQ(get_map(doc, crdt::ROOT, "entries"), map);
}

TEST(EnsureDeathTest, StopsWithItsTextWhenTheObjectCannotBeMade) {
  crdt::Document doc;
  crdt::ObjId list = ensure_list(doc, crdt::ROOT, "l");
  // A key under a list cannot be written: the only way to make creation fail.
  EXPECT_DEATH(ensure_map(doc, list, "k"), "put map");
  // EXPECT_DEATH matches its second argument as a regular expression against what the dying
  // process writes to stderr.
  EXPECT_DEATH(ensure_list(doc, list, "k"), "put list");
  EXPECT_DEATH(ensure_text(doc, list, "k"), "put text");
}

TEST(WriteOrStopDeathTest, AWriteTheDocumentRefusesStopsWithItsText) {
  crdt::Document doc;
  crdt::ObjId list = ensure_list(doc, crdt::ROOT, "l");
  crdt::ObjId text = ensure_text(doc, crdt::ROOT, "t");
  // A list has no keys, so putting or removing by key under it is refused. Removing index 0 fails
  // as well, because the list is empty.
  EXPECT_DEATH(put_or_stop(doc, list, "k", 1), "fatal: put");
  EXPECT_DEATH(remove_or_stop(doc, list, "k"), "fatal: remove");
  EXPECT_DEATH(remove_or_stop(doc, list, 0), "fatal: remove");
  EXPECT_DEATH(splice_or_stop(doc, list, "x"), "fatal: splice");
  // set_text_or_stop stops with the same "splice" text, because it writes through a splice.
  EXPECT_DEATH(set_text_or_stop(doc, list, "x"), "fatal: splice");
  // What the document takes goes through without a word.
  put_or_stop(doc, crdt::ROOT, "k", 1);
  // Multi-byte text goes in without complaint. set_text_or_stop then replaces the whole text with
  // "hello".
  splice_or_stop(doc, text, "héllo");
  set_text_or_stop(doc, text, "hello");
  remove_or_stop(doc, crdt::ROOT, "k");
  EXPECT_EQ(doc.text(text), "hello");
  EXPECT_FALSE(doc.get(crdt::ROOT, "k"));
}

TEST(BytePredicates, AnswerWhetherAnyByteFallsOutsideTheClass) {
  struct Case {
    std::string text;
    bool non_hex, non_id, non_token, non_digit;
  };
  // The four classes here are hex digits in either case; the id class of letters, digits,
  // underscore and hyphen; the token class, which adds dot and colon; and decimal digits. Spaces,
  // bytes above ASCII and NUL fall outside every class. An empty string has no byte outside any
  // class.
  const std::vector<Case> cases = {
      {"", false, false, false, false},
      {"0123456789", false, false, false, false},
      {"abcdefABCDEF", false, false, false, true},
      {"g", true, false, false, true},
      {"m_a-1", true, false, false, true},
      {"chat.call:c1", true, true, false, true},
      {"a b", true, true, true, true},
      {"caf\xC3\xA9", true, true, true, true},
      {std::string("a\0b", 3), true, true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_non_hex_digit(c.text), c.non_hex) << c.text;
    EXPECT_EQ(has_non_id_char(c.text), c.non_id) << c.text;
    EXPECT_EQ(has_non_token_char(c.text), c.non_token) << c.text;
    EXPECT_EQ(has_non_digit(c.text), c.non_digit) << c.text;
  }
}

// A hex id is exactly 64 hex digits in either case. A legacy step key is exactly eight decimal
// digits.
TEST(IdChecks, HexIdsAndLegacyStepKeysHaveExactLengths) {
  EXPECT_TRUE(is_hex_id(std::string(64, 'F')));
  EXPECT_TRUE(is_hex_id(std::string(32, 'a') + std::string(32, '9')));
  EXPECT_FALSE(is_hex_id(std::string(63, 'a')));
  EXPECT_FALSE(is_hex_id(std::string(65, 'a')));
  EXPECT_FALSE(is_hex_id(std::string(63, 'a') + "g"));

  EXPECT_TRUE(is_legacy_step_key("00000001"));
  EXPECT_FALSE(is_legacy_step_key("0000001"));
  EXPECT_FALSE(is_legacy_step_key("0000001a"));
  EXPECT_FALSE(is_legacy_step_key("000000001"));
  EXPECT_FALSE(is_legacy_step_key(""));
}

// The limit counts bytes, not characters, and runs from 1 to 255. C0 controls, DEL and the C1
// range U+0080 to U+009F are refused.
TEST(ValidDisplayName, CountsBytesAndRefusesControlCharacters) {
  // 85 three-byte euro signs make exactly 255 bytes, the largest valid length.
  std::string euro_255;  // 85 three-byte characters
  for (int i = 0; i < 85; ++i) euro_255 += "\xE2\x82\xAC";
  struct Case {
    std::string name;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"a", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {euro_255, true},
      {euro_255 + "a", false},
      {"tab\there", false},
      {"nel\xC2\x85here", false},  // U+0085
      {"del\x7Fhere", false},
      {"c1\xC2\x9F", false},     // U+009F, last C1 control
      {"nbsp\xC2\xA0ok", true},  // U+00A0 is printable
      {"caf\xC3\xA9.png", true},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_display_name(c.name), c.valid) << c.name;
}

TEST(LegacyStepKeys, YieldsOnlyEightDigitKeysInKeyOrder) {
  crdt::Document doc;
  crdt::ObjId trace = map_at(doc, {"trace"});
  // "step", the seven-digit "1234567" and "0000000a" are not eight decimal digits, so they are
  // skipped. The three remaining keys come out in key order, not in the order they were written.
  for (const char* key : {"00000002", "step", "1234567", "00000001", "0000000a", "99999999"}) {
    put(doc, trace, key, true);
  }
  std::vector<std::string> keys;
  for (std::string_view key : legacy_step_keys(doc, trace)) keys.emplace_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"00000001", "00000002", "99999999"}));

  crdt::ObjId empty = map_at(doc, {"empty"});
  // A map with no keys gives a range whose begin equals its end.
  EXPECT_EQ(legacy_step_keys(doc, empty).begin(), legacy_step_keys(doc, empty).end());
}

}  // namespace
}  // namespace chat::doc
