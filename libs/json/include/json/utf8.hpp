#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace json {

// The text itself when it is valid UTF-8, else a copy with U+FFFD in place of each
// byte that starts no valid sequence. Our strings come from C++ code that does not promise
// UTF-8, while JSON text must be UTF-8.
std::string valid_utf8(std::string_view text);

}  // namespace json
