/*
 * Copies `text` unit by unit. A sequence that text_bytes::utf8_sequence_length accepts is copied
 * whole. A byte it rejects (length 0) becomes one UTF-8 replacement character (U+FFFD).
 */
#include "json/utf8.hpp"

#include <text_bytes/utf8.hpp>

namespace json {

std::string valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::string out;
  out.reserve(text.size());
  while (p < end) {
    const std::size_t n = text_bytes::utf8_sequence_length(p, end);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

}  // namespace json
