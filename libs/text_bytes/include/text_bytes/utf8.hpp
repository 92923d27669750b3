#pragma once
// UTF-8 as the strict standard defines it: no overlong forms, no surrogates, nothing past
// U+10FFFF.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace text_bytes {

// Decodes the code point that starts at `p` into `out` and moves `p` past it; false, with `p`
// and `out` unchanged, where the bytes there are no well-formed sequence. `p` must be before
// `end`. Inline: the document decodes every text it takes with it.
inline bool next_code_point(const unsigned char*& p, const unsigned char* end, char32_t& out) {
  const unsigned char c = *p;
  if (c < 0x80) {
    out = c;
    ++p;
    return true;
  }
  int len;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (end - p < len) return false;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  out = cp;
  p += len;
  return true;
}

// Length of the well-formed sequence that starts at `p` (1 to 4), or 0 where there is none.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char* after = p;
  char32_t ignored;
  return next_code_point(after, end, ignored) ? static_cast<std::size_t>(after - p) : 0;
}

bool is_valid_utf8(std::string_view text);
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

// Appends the code point; a value that is none (a surrogate, beyond U+10FFFF) appends nothing.
void append_utf8(std::string& out, char32_t cp);

// The longest start of `text` of at most `max_bytes` that does not end inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace text_bytes
