/*
 * Checks the text functions that entries and queries both pass through. Text is normalized into
 * lower-case, accent-free words joined by single spaces. It then yields the sorted distinct index
 * words cut to kMaxIndexedWordBytes, the query words in typed order up to a maximum, and the gram
 * numbers filed for each word.
 */
#include "vesk_ui/search_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_ui {
namespace {

struct NormalCase {
  const char* what;
  std::string text;
  std::string normal;
};

// Each case gives the expected form, and that form must normalize to itself. So a query typed in
// any of these spellings reaches the same words as the entry.
TEST(NormalizeSearchText, FoldsCaseDropsAccentsAndSplitsWords) {
  const std::vector<NormalCase> cases = {
      {"ascii case and punctuation", "Hello, WORLD! it's 2x2", "hello world it s 2x2"},
      {"accents", "Café déjà-vu NAÏVE", "cafe deja vu naive"},
      {"full case folding", "Straße STRASSE", "strasse strasse"},
      {"compatibility forms", "\uFB01le \uFF21\uFF22\uFF23", "file abc"},
      {"greek and cyrillic", "ΟΔΟΣ Привет", "οδοσ привет"},
      {"decomposed accent", "Cafe\u0301", "cafe"},
      {"soft hyphen inside a word", "co\u00ADoperate", "cooperate"},
      {"white space of every kind", " \t\u00A0a\u2003b\n", "a b"},
      {"maths and currency separate", "a+b=c $5", "a b c 5"},
      {"CJK stays one word", "東京タワー", "東京タワー"},
      {"emoji are words of their own", "great\U0001F44Dthanks\U0001F44D\U0001F44D",
       "great \U0001F44D thanks \U0001F44D \U0001F44D"},
      {"variation selector dropped", "\u2764\uFE0F", "\u2764"},
      {"skin tone joins its emoji", "\U0001F44B\U0001F3FD hi", "\U0001F44B\U0001F3FD hi"},
      {"joined family: one word per person", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
       "\U0001F468 \U0001F469 \U0001F467"},
      {"flag letters stay together", "\U0001F1E9\U0001F1EA!", "\U0001F1E9\U0001F1EA"},
      {"invalid UTF-8 separates",
       "ab\xFF\xFE"
       "cd\xC3",
       "ab cd"},
      {"truncated sequence at the end", "ok\xE2\x82", "ok"},
      {"nothing but punctuation", " ...!? ", ""},
      {"empty", "", ""},
  };
  for (const NormalCase& c : cases) {
    EXPECT_EQ(normalize_search_text(c.text), c.normal) << c.what;
    // Normalising again changes nothing: queries and entries meet in one form.
    EXPECT_EQ(normalize_search_text(c.normal), c.normal) << c.what;
  }
}

// A megabyte of bytes in every order, valid and invalid UTF-8 alike, must still give words. There
// must be no space at either end and never two spaces in a row.
TEST(NormalizeSearchText, ReadsAMegabyteOfAnythingWithoutFailing) {
  std::string text;
  // 37 is odd, so i * 37 + 11 taken modulo 256 runs through all 256 byte values before repeating.
  for (int i = 0; text.size() < (1 << 20); ++i) text.push_back(static_cast<char>(i * 37 + 11));
  std::string normal = normalize_search_text(text);
  EXPECT_FALSE(normal.empty());
  EXPECT_NE(normal.front(), ' ');
  EXPECT_NE(normal.back(), ' ');
  EXPECT_EQ(normal.find("  "), std::string::npos);
}

TEST(IndexTokens, DistinctSortedAndCutAtACharacterBoundary) {
  // Duplicates are removed and the result is sorted: "b a c a b" gives a, b, c.
  EXPECT_EQ(index_tokens("b a c a b"), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(index_tokens("").empty());

  // The word is 300 bytes, over the index maximum. The second word differs only after the cut, so
  // both reduce to one index word.
  std::string long_word;
  for (int i = 0; i < 100; ++i) long_word += "\u6771";  // three bytes each
  auto words = index_tokens(long_word + " " + long_word + "x");
  // Both cut to the same 42 characters (126 bytes): one word.
  ASSERT_EQ(words.size(), 1u);
  // 126 bytes is a whole number of three-byte characters, so the cut never splits a character.
  EXPECT_EQ(words[0].size(), 126u);
  EXPECT_LE(words[0].size(), kMaxIndexedWordBytes);
}

TEST(SearchWords, KeepTypedOrderAndStopAtTheMaximum) {
  // Duplicates are dropped but the typed order is kept. The maximum counts distinct words, so 2
  // keeps only "c" and "a".
  EXPECT_EQ(search_words("c a c b a", 10), (std::vector<std::string_view>{"c", "a", "b"}));
  EXPECT_EQ(search_words("c a c b a", 2), (std::vector<std::string_view>{"c", "a"}));
}

TEST(IndexGrams, StartGramsThenEveryThreeBytes) {
  // "abcd" gives start grams for its first one and two bytes, plus an inner gram for each
  // three-byte window: abc and bcd.
  auto grams = index_grams("abcd");
  std::vector<std::uint32_t> expected = {start_gram("a"), start_gram("ab"), inner_gram("abc"),
                                         inner_gram("bcd")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(grams, expected);

  EXPECT_EQ(index_grams("a"), std::vector<std::uint32_t>{start_gram("a")});
  EXPECT_TRUE(index_grams("").empty());
  // Repeated pieces are filed once.
  EXPECT_EQ(index_grams("aaaa").size(), 3u);
  // A start is told apart from the same bytes inside a word.
  EXPECT_NE(start_gram("ab"), inner_gram("\x02"
                                         "ab"));
  EXPECT_NE(start_gram("a"), start_gram("ab"));
}

}  // namespace
}  // namespace vesk_ui
