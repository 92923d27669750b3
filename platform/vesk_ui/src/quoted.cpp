/*
 * Wraps text in double quotes and puts a backslash before each quote or backslash, so a"b becomes
 * "a\"b".
 */
#include "vesk_ui/quoted.hpp"

namespace vesk_ui {

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace vesk_ui
