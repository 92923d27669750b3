#pragma once
// Writing one code point as UTF-8, for the toolkit's own text (initials, typed keys).

#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace vesk_ui {

// Appends the code point; a value that is none (a surrogate, beyond U+10FFFF) appends nothing.
inline void append_utf8(std::string& out, char32_t c) {
  char buf[U8_MAX_LENGTH];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(buf, len, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  if (!error) out.append(buf, static_cast<std::size_t>(len));
}

}  // namespace vesk_ui
