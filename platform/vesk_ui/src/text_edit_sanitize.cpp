/*
 * Turns arbitrary bytes into text an edit buffer accepts: valid UTF-8 passes through, each broken
 * sequence becomes one kReplacement, CR and CRLF become a line feed, and other control characters
 * except tab and line feed are dropped. With single_line, line feeds and tabs become spaces
 * instead.
 */
#include "vesk_ui/text_edit_sanitize.hpp"

#include <cstdint>
#include <optional>

#include <text_bytes/utf8.hpp>

namespace vesk_ui::text_edit {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// One code point at `at` under the strict UTF-8 rules; none for a broken sequence.
std::optional<Decoded> decode(std::string_view s, std::size_t at) {
  const auto* start = reinterpret_cast<const unsigned char*>(s.data()) + at;
  const auto* p = start;
  char32_t cp = 0;
  if (!text_bytes::next_code_point(p, reinterpret_cast<const unsigned char*>(s.data()) + s.size(),
                                   cp)) {
    return std::nullopt;
  }
  return Decoded{cp, static_cast<std::size_t>(p - start)};
}

bool is_dropped_control(char32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7f && cp <= 0x9f);
}

}  // namespace

std::string sanitize(std::string_view text, bool single_line) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::optional<Decoded> d = decode(text, at);
    if (!d) {
      out += kReplacement;
      ++at;
      // The rest of a broken sequence is one replacement, not one per byte.
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) ++at;
      continue;
    }
    char32_t cp = d->code_point;
    // For CRLF, at steps onto the LF here and past it below, so "a\r\nb" gives "a\nb", or "a b" on
    // a single line.
    if (cp == '\r') {
      cp = '\n';
      if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
    }
    if ((cp == '\n' || cp == '\t') && single_line) {
      out += ' ';
    } else if (cp == '\n') {
      out += '\n';
    } else if (!is_dropped_control(cp)) {
      // The original bytes are copied rather than re-encoding cp.
      out.append(text.substr(at, d->length));
    }
    at += d->length;
  }
  return out;
}

}  // namespace vesk_ui::text_edit
