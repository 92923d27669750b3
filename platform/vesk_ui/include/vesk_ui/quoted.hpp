#pragma once
// A text in double quotes with quotes and backslashes escaped by a backslash, so that a reader
// can take it apart again whatever it holds: log fields and debug texts.

#include <string>
#include <string_view>

namespace vesk_ui {

std::string quoted(std::string_view text);

}  // namespace vesk_ui
