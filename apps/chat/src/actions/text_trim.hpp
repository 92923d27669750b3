#pragma once

// The two cuts that labels and names make in a text: its white space at both ends, and its
// first characters.

#include <cstddef>
#include <string_view>

namespace chat::actions {

// The text without leading and trailing white space (the Unicode White_Space property).
std::string_view trim_white_space(std::string_view text);
// True when the text is empty or white space only.
inline bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

// The first `count` characters (Unicode scalar values) of the text; a byte that is not part of
// a valid UTF-8 sequence counts as one character.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace chat::actions
