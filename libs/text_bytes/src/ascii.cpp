/*
 * Classifies and trims the six ASCII white-space bytes, leaving every other byte alone.
 */
#include "text_bytes/ascii.hpp"

namespace text_bytes {

bool is_ascii_space(char c) {
  // '\t' to '\r' is the contiguous run of tab, line feed, vertical tab, form feed and carriage
  // return.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace text_bytes
