// Values as the document holds them: 8 bytes and a one-byte tag, with long strings, bytes and
// unknown scalars in the string arena and objects by their number in the object table.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "arena.hpp"
#include "crdt/types.hpp"
#include "ops.hpp"

namespace crdt::detail {

// The low 4 bits of a tag. Run marks a run of plain text characters (an item, not a value).
enum class Kind : std::uint8_t {
  Null,
  False,
  True,
  Int,
  Uint,
  Float,
  Str,
  Bytes,
  Counter,
  Timestamp,
  Unknown,
  Map,
  List,
  Text,
  Run,
};

// The high 4 bits of a Str tag: its length when held in place (0 to 8), or kInArena.
inline constexpr std::uint8_t kInArena = 15;
inline constexpr std::size_t kMaxInPlace = 8;

constexpr std::uint8_t make_tag(Kind kind, std::uint8_t aux = 0) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) | (aux << 4));
}
constexpr Kind kind_of(std::uint8_t tag) {
  return static_cast<Kind>(tag & 15);
}
constexpr std::uint8_t aux_of(std::uint8_t tag) {
  return static_cast<std::uint8_t>(tag >> 4);
}
constexpr bool is_object_kind(Kind k) {
  return k == Kind::Map || k == Kind::List || k == Kind::Text;
}
constexpr ObjType object_type_of(Kind k) {
  return k == Kind::Map ? ObjType::Map : k == Kind::List ? ObjType::List : ObjType::Text;
}
constexpr Kind kind_of_type(ObjType t) {
  return t == ObjType::Map ? Kind::Map : t == ObjType::List ? Kind::List : Kind::Text;
}
// Whether the value's bits name bytes in the arena.
constexpr bool uses_arena(std::uint8_t tag) {
  Kind k = kind_of(tag);
  return (k == Kind::Str && aux_of(tag) == kInArena) || k == Kind::Bytes || k == Kind::Unknown ||
         k == Kind::Run;
}

struct Val {
  std::uint64_t bits = 0;
  std::uint8_t tag = make_tag(Kind::Null);

  Kind kind() const { return kind_of(tag); }
  bool is_object() const { return is_object_kind(kind()); }
  std::uint32_t object() const { return static_cast<std::uint32_t>(bits); }
  bool operator==(const Val&) const = default;

  static Val of_object(ObjType type, std::uint32_t index) {
    return {index, make_tag(kind_of_type(type))};
  }
  static Val of_int(Kind kind, std::int64_t v) {
    return {static_cast<std::uint64_t>(v), make_tag(kind)};
  }
};

// A value with the id of the op that wrote it.
struct ValueOp {
  OpId id;
  Val value;
};

// The text of a Str value (in place or in the arena); `val` must outlive the view.
inline std::string_view string_of(const Val& val, const StringArena& arena) {
  if (aux_of(val.tag) == kInArena) return arena.get(val.bits);
  return {reinterpret_cast<const char*>(&val.bits), aux_of(val.tag)};
}
// The bytes of a Bytes or Unknown value (for Unknown: the type code first).
inline std::string_view raw_of(const Val& val, const StringArena& arena) {
  return arena.get(val.bits);
}

// Stores a scalar: strings and bytes are copied into the arena unless short.
Val store_scalar(const ScalarValue& v, StringArena& arena);
// A string value from its bytes.
Val store_string(std::string_view s, StringArena& arena);
// A value as it sits in a change's columns (validated).
Val store_encoded(ValueRef v, StringArena& arena);
// Gives the arena bytes of a value back.
inline void drop_value(const Val& v, StringArena& arena) {
  if (uses_arena(v.tag)) arena.release(v.bits);
}
// A copy as the public type.
ScalarValue scalar_of(const Val& v, const StringArena& arena);
// Appends the raw bytes of a change column value and returns its metadata word.
std::uint64_t encode_val(const Val& v, const StringArena& arena, std::vector<std::uint8_t>& raw);

}  // namespace crdt::detail
