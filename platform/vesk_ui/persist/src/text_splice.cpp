/*
 * Turns a whole new text into one splice on a CRDT text object. It trims the longest common byte
 * prefix and suffix, pulls both back onto UTF-8 code point boundaries, and converts the byte
 * offsets into the code point counts splice_text takes.
 */
#include <algorithm>
#include <cstdint>

#include <text_bytes/utf8.hpp>

#include "vesk_ui/text_splice.hpp"

namespace vesk_ui {
namespace {

bool is_continuation(char byte) {
  // Continuation bytes have the form 10xxxxxx; every other byte starts a code point, which is what
  // code_points counts.
  return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char b) { return !is_continuation(b); }));
}

}  // namespace

crdt::Status splice_text_diffed(crdt::Document& doc, const crdt::ObjId& text_obj,
                                std::string_view new_text) {
  std::optional<std::string> current = doc.text(text_obj);
  if (!current) return crdt::Error{crdt::ErrorCode::WrongObjectType, "not a text object"};
  if (!text_bytes::is_valid_utf8(new_text))
    return crdt::Error{crdt::ErrorCode::InvalidText, "not valid UTF-8"};
  const std::string_view old_text = *current;
  if (old_text == new_text) return {};

  // Byte-wise common ends, moved back onto code point boundaries. Both texts are valid UTF-8,
  // so a boundary in one is a boundary in the other wherever their bytes agree.
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(old_text.size(), new_text.size());
  while (prefix < shorter && old_text[prefix] == new_text[prefix]) ++prefix;
  // Example: old "é" (C3 A9) and new "è" (C3 A8) share one byte, so prefix 1 sits on a
  // continuation byte; it falls back to 0, and the whole character is replaced.
  while (prefix > 0 && ((prefix < old_text.size() && is_continuation(old_text[prefix])) ||
                        (prefix < new_text.size() && is_continuation(new_text[prefix])))) {
    --prefix;
  }
  std::size_t suffix = 0;
  // Bounding the suffix by shorter - prefix keeps it from overlapping the prefix in the shorter
  // text.
  while (suffix < shorter - prefix &&
         old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix]) {
    ++suffix;
  }
  while (suffix > 0 && is_continuation(old_text[old_text.size() - suffix])) --suffix;

  const std::string_view removed = old_text.substr(prefix, old_text.size() - prefix - suffix);
  const std::string_view inserted = new_text.substr(prefix, new_text.size() - prefix - suffix);
  return doc.splice_text(text_obj, code_points(old_text.substr(0, prefix)), code_points(removed),
                         inserted);
}

}  // namespace vesk_ui
