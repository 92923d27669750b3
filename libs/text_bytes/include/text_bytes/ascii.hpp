#pragma once
// ASCII white space, for formats that define their blanks as bytes (configuration lines,
// invitation texts). Text a person wrote is trimmed by its Unicode white space instead.

#include <string_view>

namespace text_bytes {

// Space, tab, line feed, vertical tab, form feed and carriage return.
bool is_ascii_space(char c);
// The text without the ASCII white space at either end.
std::string_view trim_ascii_space(std::string_view text);

}  // namespace text_bytes
