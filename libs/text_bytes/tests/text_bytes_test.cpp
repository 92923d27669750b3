/*
 * Checks the byte-level text helpers against fixed tables: UTF-8 validation and decoding at each
 * length boundary and for each kind of malformed sequence, encoding round trips, prefix cuts, hex
 * in both directions and ASCII trimming.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "text_bytes/ascii.hpp"
#include "text_bytes/hex.hpp"
#include "text_bytes/utf8.hpp"

namespace text_bytes {
namespace {

TEST(Utf8, AcceptsValidAndRejectsInvalidSequences) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool valid;
  };
  // The invalid cases reach different rejections in next_code_point: a lead byte it does not
  // accept, a value below its form's minimum, a surrogate, a value past U+10FFFF, or too few bytes
  // left.
  const Case cases[] = {
      {{'a', 'b'}, true},
      {{}, true},
      {{0xC3, 0xA9}, true},                     // é
      {{0xEF, 0xBF, 0xBF}, true},               // U+FFFF, a noncharacter but a code point
      {{0xF0, 0x9F, 0x98, 0x80}, true},         // emoji
      {{0xF4, 0x8F, 0xBF, 0xBF}, true},         // U+10FFFF
      {{0xC0, 0x80}, false},                    // overlong NUL
      {{0xE0, 0x80, 0xAF}, false},              // overlong "/"
      {{0xED, 0xA0, 0x80}, false},              // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, false},        // beyond U+10FFFF
      {{0xE2, 0x82}, false},                    // truncated
      {{0x80}, false},                          // stray continuation
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},  // five-byte form
      {{'a', 0xC3}, false},                     // truncated at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
    // The same bytes also go through the string_view overload, which must agree with the span one.
    const std::string text(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(is_valid_utf8(text), c.valid) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, DecodesSequencesAndStopsAtTheFirstBadOne) {
  // Layout: "a" at 0, the two-byte é at 1, the four-byte emoji at 3, the surrogate at 7.
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80\xED\xA0\x80";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::vector<char32_t> decoded;
  // p < end is tested first because next_code_point needs a byte to read; the loop ends at the
  // surrogate without moving p.
  for (char32_t cp; p < end && next_code_point(p, end, cp);) decoded.push_back(cp);
  EXPECT_EQ(decoded, (std::vector<char32_t>{U'a', U'é', U'😀'}));
  // The surrogate is left where it starts.
  EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(text.data()) + 7);
  EXPECT_EQ(utf8_sequence_length(p, end), 0u);
  const auto* emoji = reinterpret_cast<const unsigned char*>(text.data()) + 3;
  EXPECT_EQ(utf8_sequence_length(emoji, end), 4u);
  // Only three of the emoji's four bytes are in range, so it gives no length.
  EXPECT_EQ(utf8_sequence_length(emoji, emoji + 3), 0u);  // cut short
}

TEST(Utf8, AppendsEveryCodePointAndNothingForNonCodePoints) {
  // Each boundary of the encoded length, written and read back.
  for (char32_t cp :
       {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string out;
    append_utf8(out, cp);
    ASSERT_FALSE(out.empty()) << static_cast<std::uint32_t>(cp);
    const auto* p = reinterpret_cast<const unsigned char*>(out.data());
    char32_t back = 0;
    ASSERT_TRUE(next_code_point(p, p + out.size(), back)) << static_cast<std::uint32_t>(cp);
    EXPECT_EQ(back, cp);
    EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(out.data()) + out.size());
  }
  // These leave the string as it was; 0xFFFFFFFF checks that the largest value takes no branch.
  for (char32_t none : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
    std::string out = "x";
    append_utf8(out, none);
    EXPECT_EQ(out, "x") << static_cast<std::uint32_t>(none);
  }
}

TEST(Utf8, APrefixNeverEndsInsideACharacter) {
  struct Case {
    std::string_view text;
    std::size_t max_bytes;
    std::string_view prefix;
  };
  const Case cases[] = {
      {"short", 10, "short"},
      {"exact", 5, "exact"},
      {"abc", 0, ""},
      {"caf\xC3\xA9!", 4, "caf"},                // inside a two-byte character
      {"caf\xC3\xA9!", 5, "caf\xC3\xA9"},        // right after it
      {"a\xE2\x82\xAC", 3, "a"},                 // inside a three-byte character
      {"a\xF0\x9F\x99\x82z", 4, "a"},            // inside a four-byte character
      {"a\xF0\x9F\x99\x82z", 5, "a\xF0\x9F\x99\x82"},
      {"\xF0\x9F\x99\x82", 2, ""},               // no whole character fits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix) << c.text << " " << c.max_bytes;
  }
}

TEST(Hex, WritesLowerCaseAndReadsEitherCase) {
  // Covers a digit-only byte, mixed halves, and both ends of the byte range.
  const std::array<std::uint8_t, 4> bytes{0x00, 0x9f, 0xA0, 0xff};
  EXPECT_EQ(lower_hex(bytes), "009fa0ff");
  EXPECT_EQ(lower_hex({}), "");
  std::array<std::uint8_t, 4> back{};
  // Mixed case parses to the bytes that lower_hex printed.
  ASSERT_TRUE(parse_hex("009FA0fF", back));
  EXPECT_EQ(back, bytes);
  struct Bad {
    const char* text;
    const char* why;
  };
  // Each bad text fails either the length check or a digit lookup; a sign and a blank are not
  // digits.
  for (const Bad& bad :
       {Bad{"009fa0f", "too short"}, Bad{"009fa0ff00", "too long"}, Bad{"009fa0fg", "not a digit"},
        Bad{"-09fa0ff", "a sign"}, Bad{"009fa0 f", "a blank"}}) {
    EXPECT_FALSE(parse_hex(bad.text, back)) << bad.why;
  }
  EXPECT_EQ(hex_digit_value('7'), 7);
  EXPECT_EQ(hex_digit_value('b'), 11);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('G'), -1);
}

TEST(Ascii, TrimsAsciiWhiteSpaceOnlyAtTheEnds) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  // Trimming is by byte: the UTF-8 no-break space, C2 A0, has no ASCII white-space byte and stays.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  key = value\r", "key = value"},
      {"a b", "a b"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is not ASCII white space
  };
  for (const Case& c : cases) EXPECT_EQ(trim_ascii_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace text_bytes
