#pragma once
// How the search catalog reads text: one normal form for entries and queries alike, its words,
// and the grams that find a word from a piece of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_ui {

// The words of `text`, lower-cased and separated by single blanks:
// - case is folded fully and compatibility forms are unified ("Straße" and "STRASSE" read
//   "strasse", "ﬁ" reads "fi", full-width letters read as ASCII);
// - accents and every other non-spacing mark are dropped ("déjà" reads "deja"), and so are the
//   invisible characters that only shape text (joiners, variation selectors, soft hyphens);
// - letters, digits, other symbols and unassigned characters make up words; white space,
//   punctuation, controls, maths and currency signs separate them;
// - every emoji is a word of its own, with its skin-tone modifier; a run of flag letters is one
//   word;
// - bytes that are not UTF-8 separate words, like punctuation.
// The result holds no leading, trailing or doubled blank; text without words gives "".
std::string normalize_search_text(std::string_view text);

// Words longer than this many bytes are indexed and matched by their first bytes (cut at a
// character boundary), which keeps a catalog fed with a 1 MB "word" small.
inline constexpr std::size_t kMaxIndexedWordBytes = 128;

// The distinct words of a normalised text, each cut to kMaxIndexedWordBytes, sorted byte-wise.
// The views point into `normalized`.
std::vector<std::string_view> index_tokens(std::string_view normalized);
// The same in the order they first come, at most `max_words` of them.
std::vector<std::string_view> search_words(std::string_view normalized, std::size_t max_words);

// The gram keys under which the catalog files one word: its first byte and its first two bytes,
// each marked as a word start, then every three consecutive bytes. Distinct keys, in no
// particular order. A word is found from any piece of at least three bytes through them, and
// from a shorter piece only when the piece begins the word.
std::vector<std::uint32_t> index_grams(std::string_view word);

// The key of a word's start: its first byte, or first two bytes, marked as a start.
std::uint32_t start_gram(std::string_view word_start);
// The key of three bytes anywhere in a word.
std::uint32_t inner_gram(std::string_view three_bytes);

}  // namespace vesk_ui
