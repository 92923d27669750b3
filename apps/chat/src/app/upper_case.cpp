/*
 * Upper-cases UTF-8 text with ICU: UTF-8 to UTF-16, root-locale full mapping, then back to UTF-8.
 */
#include "app/upper_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace chat::app {

std::string upper_case(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace chat::app
