#include "actions/text_trim.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace chat::actions {
namespace {

// The character at `at` and the offset after it; invalid bytes come back one at a time as a
// negative value.
UChar32 next_character(std::string_view text, std::size_t& at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
  // ICU walks 32-bit offsets: look at no more than one character's worth of bytes.
  auto window = static_cast<int32_t>(std::min<std::size_t>(text.size() - at, U8_MAX_LENGTH));
  int32_t offset = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, offset, window, c);
  at += static_cast<std::size_t>(offset);
  return c;
}

bool is_white_space(UChar32 c) {
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(next_character(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  while (end > start) {
    // The last character lies within its last four bytes.
    std::size_t base = std::max(start, end >= U8_MAX_LENGTH ? end - U8_MAX_LENGTH : 0);
    auto offset = static_cast<int32_t>(end - base);
    UChar32 c = 0;
    U8_PREV(bytes + base, 0, offset, c);
    if (!is_white_space(c)) break;
    end = base + static_cast<std::size_t>(offset);
  }
  return text.substr(start, end - start);
}

std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) next_character(text, at);
  return text.substr(0, at);
}

}  // namespace chat::actions
