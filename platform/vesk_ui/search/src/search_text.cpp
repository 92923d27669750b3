#include "vesk_ui/search_text.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include <text_bytes/utf8.hpp>

namespace vesk_ui {
namespace {

// What a character contributes to the normal form.
enum class Part : std::uint8_t {
  Dropped,     // nothing, and the word goes on
  Separator,   // ends the current word
  Letter,      // continues a word of letters, digits and symbols
  Pictograph,  // an emoji: always a word of its own
  Modifier,    // a skin tone: joins the emoji before it
  Flag,        // a regional indicator: joins the flag letters before it
};

Part part_of(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER)) return Part::Modifier;
  if (u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR)) return Part::Flag;
  if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) return Part::Pictograph;
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
      return Part::Dropped;
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_COMBINING_SPACING_MARK:
    case U_OTHER_SYMBOL:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return Part::Letter;
    default:
      return Part::Separator;
  }
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void separate() { open_ = false; }

  void put_ascii_letter(char c) {
    start_or_continue(Part::Letter);
    out_.push_back(c);
  }

  void put(UChar32 c) {
    Part part = part_of(c);
    if (part == Part::Dropped) return;
    if (part == Part::Separator) {
      separate();
      return;
    }
    start_or_continue(part);
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    out_.append(bytes, static_cast<std::size_t>(length));
  }

 private:
  void start_or_continue(Part part) {
    bool joins = false;
    if (open_) {
      if (part == Part::Letter) joins = last_ == Part::Letter;
      if (part == Part::Modifier) joins = last_ == Part::Pictograph;
      if (part == Part::Flag) joins = last_ == Part::Flag;
    }
    if (!joins && !out_.empty()) out_.push_back(' ');
    open_ = true;
    // A modifier keeps the word an emoji word, so a second modifier still joins it.
    last_ = part == Part::Modifier ? Part::Pictograph : part;
  }

  std::string& out_;
  bool open_ = false;
  Part last_ = Part::Separator;
};

const icu::Normalizer2* folding() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCCasefoldInstance(status);
  return U_SUCCESS(status) ? normalizer : nullptr;
}

// Case folding and compatibility mapping of one character, then its characters one by one.
void put_folded(Writer& writer, const icu::Normalizer2* normalizer, UChar32 c) {
  icu::UnicodeString mapped;
  if (normalizer == nullptr || !normalizer->getDecomposition(c, mapped)) {
    writer.put(c);
    return;
  }
  for (int32_t i = 0; i < mapped.length();) {
    UChar32 d = mapped.char32At(i);
    writer.put(d);
    i += U16_LENGTH(d);
  }
}

}  // namespace

std::string normalize_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Writer writer(out);
  // One normaliser for the process: ICU's own, made once and never changed.
  static const icu::Normalizer2* const normalizer = folding();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint8_t b = bytes[at];
    if (b < 0x80) {
      if (b >= 'A' && b <= 'Z') {
        writer.put_ascii_letter(static_cast<char>(b - 'A' + 'a'));
      } else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
        writer.put_ascii_letter(static_cast<char>(b));
      } else {
        writer.separate();
      }
      ++at;
      continue;
    }
    // One character at a time: ICU's offsets are 32-bit, texts may be longer.
    std::size_t rest = std::min<std::size_t>(text.size() - at, 4);
    int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(bytes + at, offset, static_cast<int32_t>(rest), c);
    at += static_cast<std::size_t>(offset);
    if (c < 0) {
      writer.separate();
      continue;
    }
    put_folded(writer, normalizer, c);
  }
  return out;
}

namespace {

// Calls f(word) for each word of a normalised text, cut, in order, until f answers false.
template <class F>
void split_words(std::string_view normalized, F&& f) {
  std::size_t start = 0;
  while (start < normalized.size()) {
    std::size_t end = std::min(normalized.find(' ', start), normalized.size());
    if (end > start &&
        !f(text_bytes::utf8_prefix(normalized.substr(start, end - start), kMaxIndexedWordBytes))) {
      return;
    }
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string_view> index_tokens(std::string_view normalized) {
  std::vector<std::string_view> words;
  split_words(normalized, [&](std::string_view word) {
    words.push_back(word);
    return true;
  });
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

std::vector<std::string_view> search_words(std::string_view normalized, std::size_t max_words) {
  std::vector<std::string_view> words;
  std::unordered_set<std::string_view> seen;
  split_words(normalized, [&](std::string_view word) {
    if (words.size() == max_words) return false;
    if (seen.insert(word).second) words.push_back(word);
    return true;
  });
  return words;
}

namespace {

constexpr std::uint32_t kInnerTag = 0u << 24;
constexpr std::uint32_t kStartOneTag = 1u << 24;
constexpr std::uint32_t kStartTwoTag = 2u << 24;

std::uint32_t byte_at(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

}  // namespace

std::uint32_t start_gram(std::string_view word_start) {
  if (word_start.size() >= 2) {
    return kStartTwoTag | (byte_at(word_start, 0) << 8) | byte_at(word_start, 1);
  }
  return kStartOneTag | (word_start.empty() ? 0u : byte_at(word_start, 0));
}

std::uint32_t inner_gram(std::string_view three_bytes) {
  return kInnerTag | (byte_at(three_bytes, 0) << 16) | (byte_at(three_bytes, 1) << 8) |
         byte_at(three_bytes, 2);
}

std::vector<std::uint32_t> index_grams(std::string_view word) {
  std::vector<std::uint32_t> grams;
  if (word.empty()) return grams;
  grams.reserve(word.size() + 1);
  grams.push_back(start_gram(word.substr(0, 1)));
  if (word.size() >= 2) grams.push_back(start_gram(word.substr(0, 2)));
  for (std::size_t i = 0; i + 3 <= word.size(); ++i) grams.push_back(inner_gram(word.substr(i, 3)));
  std::sort(grams.begin(), grams.end());
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
  return grams;
}

}  // namespace vesk_ui
