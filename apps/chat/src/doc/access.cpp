/*
 * Reads single values from the CRDT document by fetching a key and checking the kind found, so a
 * value of the wrong kind reads like an absent key. Numeric reads coerce signed, unsigned, real,
 * counter and timestamp scalars to a signed 64-bit integer. Creators reuse a child object of the
 * right kind or put a new one, and every write that the document refuses ends in fatal with a
 * short text. The byte-class checks compare raw bytes against ASCII ranges written out by hand, so
 * the locale does not matter. LegacyStepKeys uses the eight-digit check to filter a map's keys.
 */
#include "doc/access.hpp"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "fatal.hpp"
#include "vesk_ui/text_splice.hpp"

namespace chat::doc {

namespace {

// A scalar or an object of another kind under the key gives none, the same as a missing key.
std::optional<crdt::ObjId> object_of_type(const crdt::Document& doc, const crdt::ObjId& obj,
                                          std::string_view key, crdt::ObjType type) {
  auto found = doc.get(obj, key);
  if (!found || found->first.object_type() != type) return std::nullopt;
  return found->second;
}

// Reuses the object only when its kind matches; otherwise a new empty object is put under the key
// in place of whatever was there.
crdt::ObjId ensure_object(crdt::Document& doc, const crdt::ObjId& parent, std::string_view key,
                          crdt::ObjType type, std::string_view stop_text) {
  if (auto existing = object_of_type(doc, parent, key, type)) return *existing;
  return put_object_or_stop(doc, parent, key, type, stop_text);
}

// Converting an out-of-range or NaN double to an integer is undefined in C++, so those cases are
// clamped first. 2^63 is exact as a double, while INT64_MAX is not, so the upper test is >= 2^63.
// For example, 1e19 gives INT64_MAX, -2^63 converts exactly, and -3.7 gives -3.
std::int64_t saturating_from_double(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(value)) return 0;
  if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);  // truncates toward zero
}

bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Each byte is widened as unsigned char, so bytes from 0x80 up fall outside every class tested
// here. An empty text has no byte outside and gives false.
template <class Allowed>
bool has_byte_outside(std::string_view text, Allowed allowed) {
  for (char c : text) {
    if (!allowed(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

}  // namespace

// Returns the op id along with the scalar; an object under the key makes scalar() null, so it
// reads as absent.
std::optional<std::pair<crdt::ScalarValue, crdt::ObjId>> doc_get(const crdt::Document& doc,
                                                                 const crdt::ObjId& obj,
                                                                 std::string_view key) {
  auto found = doc.get(obj, key);
  if (!found) return std::nullopt;
  const crdt::ScalarValue* scalar = found->first.scalar();
  if (!scalar) return std::nullopt;
  return std::make_pair(*scalar, found->second);
}

std::optional<std::int64_t> scalar_as_i64(const crdt::ScalarValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          return v;
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          // A value above INT64_MAX wraps to a negative number: 2^64-1 reads as -1.
          return static_cast<std::int64_t>(v);  // the same 64 bits
        } else if constexpr (std::is_same_v<T, double>) {
          return saturating_from_double(v);
        } else if constexpr (std::is_same_v<T, crdt::Counter>) {
          return v.value;
        } else if constexpr (std::is_same_v<T, crdt::Timestamp>) {
          return v.millis;
        } else {
          return std::nullopt;
        }
      },
      value.content);
}

// Uses the same coercion on a value view. Integer-like kinds come straight from integer(), and a
// real goes through the same clamping as a scalar double.
std::optional<std::int64_t> view_as_i64(const crdt::ValueView& value) {
  if (auto integer = value.integer()) return integer;  // int, uint (its bits), counter, timestamp
  if (auto real = value.real()) return saturating_from_double(*real);
  return std::nullopt;
}

std::optional<std::int64_t> doc_get_i64(const crdt::Document& doc, const crdt::ObjId& obj,
                                        std::string_view key) {
  auto found = doc.get(obj, key);
  if (!found) return std::nullopt;
  const crdt::ScalarValue* scalar = found->first.scalar();
  if (!scalar) return std::nullopt;
  return scalar_as_i64(*scalar);
}

std::optional<std::string> doc_get_string(const crdt::Document& doc, const crdt::ObjId& obj,
                                          std::string_view key) {
  auto found = doc.get(obj, key);
  if (!found) return std::nullopt;
  const crdt::ScalarValue* scalar = found->first.scalar();
  if (!scalar) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&scalar->content)) return std::move(*text);
  return std::nullopt;
}

std::optional<bool> doc_get_bool(const crdt::Document& doc, const crdt::ObjId& obj,
                                 std::string_view key) {
  auto found = doc.get(obj, key);
  if (!found) return std::nullopt;
  const crdt::ScalarValue* scalar = found->first.scalar();
  if (!scalar) return std::nullopt;
  if (auto* flag = std::get_if<bool>(&scalar->content)) return *flag;
  return std::nullopt;
}

std::optional<std::string> doc_get_text(const crdt::Document& doc, const crdt::ObjId& obj,
                                        std::string_view key) {
  // Only a Text object qualifies; its whole content comes back as one string.
  auto text_obj = object_of_type(doc, obj, key, crdt::ObjType::Text);
  if (!text_obj) return std::nullopt;
  return doc.text(*text_obj);
}

std::optional<crdt::ObjId> get_map(const crdt::Document& doc, const crdt::ObjId& obj,
                                   std::string_view key) {
  return object_of_type(doc, obj, key, crdt::ObjType::Map);
}

std::optional<crdt::ObjId> get_list(const crdt::Document& doc, const crdt::ObjId& obj,
                                    std::string_view key) {
  return object_of_type(doc, obj, key, crdt::ObjType::List);
}

std::string string_or_empty(const crdt::Document& doc, const crdt::ObjId& obj,
                            std::string_view key) {
  return doc_get_string(doc, obj, key).value_or(std::string());
}

std::int64_t i64_or_zero(const crdt::Document& doc, const crdt::ObjId& obj, std::string_view key) {
  return doc_get_i64(doc, obj, key).value_or(0);
}

bool bool_or_false(const crdt::Document& doc, const crdt::ObjId& obj, std::string_view key) {
  return doc_get_bool(doc, obj, key).value_or(false);
}

// Used for a key that must hold a brand-new object. Any value already under the key is replaced by
// this put.
crdt::ObjId put_object_or_stop(crdt::Document& doc, const crdt::ObjId& parent, std::string_view key,
                               crdt::ObjType type, std::string_view stop_text) {
  auto made = doc.put_object(parent, key, type);
  if (!made) fatal(stop_text);
  return *made;
}

crdt::ObjId append_object_or_stop(crdt::Document& doc, const crdt::ObjId& list, crdt::ObjType type,
                                  std::string_view stop_text) {
  // Inserting at index length() places the object after the last element; in an empty list it goes
  // at index 0.
  auto made = doc.insert_object(list, doc.length(list), type);
  if (!made) fatal(stop_text);
  return *made;
}

void put_or_stop(crdt::Document& doc, const crdt::ObjId& map, std::string_view key,
                 crdt::ScalarValue value) {
  if (!doc.put(map, key, std::move(value))) fatal("put");
}

void remove_or_stop(crdt::Document& doc, const crdt::ObjId& map, std::string_view key) {
  if (!doc.remove(map, key)) fatal("remove");
}

void remove_or_stop(crdt::Document& doc, const crdt::ObjId& seq, std::size_t index) {
  if (!doc.remove(seq, index)) fatal("remove");
}

void splice_or_stop(crdt::Document& doc, const crdt::ObjId& text_obj, std::string_view text) {
  // Deletes nothing and inserts at position 0, so on a text object that already has content the
  // new text goes in front of it.
  if (!doc.splice_text(text_obj, 0, 0, text)) fatal("splice");
}

void set_text_or_stop(crdt::Document& doc, const crdt::ObjId& text_obj, std::string_view text) {
  if (!vesk_ui::splice_text_diffed(doc, text_obj, text)) fatal("splice");
}

crdt::ObjId ensure_map(crdt::Document& doc, const crdt::ObjId& parent, std::string_view key) {
  return ensure_object(doc, parent, key, crdt::ObjType::Map, "put map");
}

crdt::ObjId ensure_list(crdt::Document& doc, const crdt::ObjId& parent, std::string_view key) {
  return ensure_object(doc, parent, key, crdt::ObjType::List, "put list");
}

crdt::ObjId ensure_text(crdt::Document& doc, const crdt::ObjId& parent, std::string_view key) {
  return ensure_object(doc, parent, key, crdt::ObjType::Text, "put text");
}

bool has_non_hex_digit(std::string_view text) {
  return has_byte_outside(text, is_hex);
}

bool has_non_id_char(std::string_view text) {
  return has_byte_outside(text,
                          [](unsigned char c) { return is_alnum(c) || c == '_' || c == '-'; });
}

bool has_non_token_char(std::string_view text) {
  return has_byte_outside(text, [](unsigned char c) {
    return is_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_';
  });
}

bool has_non_digit(std::string_view text) {
  return has_byte_outside(text, [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Upper-case digits are accepted as well, since is_hex allows A-F.
bool is_hex_id(std::string_view text) {
  return text.size() == 64 && !has_non_hex_digit(text);
}

bool valid_display_name(std::string_view text) {
  // The 255 limit counts bytes, not characters, so multi-byte UTF-8 names reach it sooner.
  if (text.empty() || text.size() > 255) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Rejects the C0 range and DEL; tab and newline are refused too.
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      // For example, "\xC2\x85" is rejected, while "\xC2\xA0" (U+00A0) passes.
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// "00000042" qualifies; "42" and "0000004a" do not.
bool is_legacy_step_key(std::string_view text) {
  return text.size() == 8 && !has_non_digit(text);
}

// The iterator skips non-matching keys as soon as it is built, so begin() already sits on the
// first qualifying key. Iterators compare by position only.
LegacyStepKeys legacy_step_keys(const crdt::Document& doc, const crdt::ObjId& map) {
  return LegacyStepKeys(doc.keys(map));
}

}  // namespace chat::doc
