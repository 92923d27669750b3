/*
 * Converts scalar values between three forms: the public ScalarValue, the compact Val (8 bits plus
 * a one-byte tag), and a change column's encoded form (a metadata word plus raw bytes).
 * store_scalar and store_encoded build Vals and copy strings longer than kMaxInPlace, bytes and
 * unknown scalars into the StringArena. scalar_of and encode_val read values back through that
 * same arena. A Val whose bits are an arena handle has meaning only with the arena that made it.
 */
#include "values.hpp"

#include <type_traits>
#include <variant>

#include "byte_io.hpp"

namespace crdt::detail {

namespace {

// Bytes and Unknown values go to the arena with aux 0, so uses_arena can tell them by kind alone,
// unlike Str.
Val arena_value(Kind kind, std::string_view bytes, StringArena& arena) {
  return {arena.add(bytes), make_tag(kind)};
}

std::string_view as_chars(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The metadata word holds the value code in its low 4 bits and the raw byte length above them; a
// 3-byte string gives (3 << 4) | String.
std::uint64_t meta(ValueCode code, std::size_t length) {
  return (static_cast<std::uint64_t>(length) << 4) | static_cast<std::uint64_t>(code);
}

// The length is measured as the growth of raw, so raw may already hold earlier values' bytes.
std::uint64_t varint(ValueCode code, std::int64_t v, std::vector<std::uint8_t>& raw) {
  std::size_t before = raw.size();
  write_sleb(raw, v);
  return meta(code, raw.size() - before);
}

}  // namespace

Val store_string(std::string_view s, StringArena& arena) {
  // Strings of 0 to 8 bytes are packed into bits, with their length as the tag's aux; "abc" copies
  // 3 bytes and sets aux 3. A length of 8 cannot collide with kInArena (15).
  if (s.size() <= kMaxInPlace) {
    Val v;
    v.tag = make_tag(Kind::Str, static_cast<std::uint8_t>(s.size()));
    // The bytes are copied in memory order, which string_of reads back through &bits. Empty input
    // skips memcpy, since its data pointer may be null.
    if (!s.empty()) std::memcpy(&v.bits, s.data(), s.size());
    return v;
  }
  // Longer strings keep their arena handle in bits, marked by aux kInArena.
  return {arena.add(s), make_tag(Kind::Str, kInArena)};
}

Val store_scalar(const ScalarValue& value, StringArena& arena) {
  return std::visit(
      [&](const auto& v) -> Val {
        using T = std::decay_t<decltype(v)>;
        // Null is the default Val: zero bits with the Null tag.
        if constexpr (std::is_same_v<T, Null>) {
          return Val{};
        } else if constexpr (std::is_same_v<T, bool>) {
          // Booleans carry no payload; the kind alone holds the value.
          return Val{0, make_tag(v ? Kind::True : Kind::False)};
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return Val::of_int(Kind::Int, v);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          return Val{v, make_tag(Kind::Uint)};
        } else if constexpr (std::is_same_v<T, double>) {
          // Doubles keep their exact bit pattern, so -0.0 and NaN payloads come back unchanged
          // through scalar_of.
          return Val{std::bit_cast<std::uint64_t>(v), make_tag(Kind::Float)};
        } else if constexpr (std::is_same_v<T, std::string>) {
          return store_string(v, arena);
        } else if constexpr (std::is_same_v<T, Bytes>) {
          return arena_value(Kind::Bytes, as_chars(v), arena);
        } else if constexpr (std::is_same_v<T, Counter>) {
          return Val::of_int(Kind::Counter, v.value);
        } else if constexpr (std::is_same_v<T, Timestamp>) {
          return Val::of_int(Kind::Timestamp, v.millis);
        } else {
          // Any other alternative is handled as an unknown scalar: its type code is put first as
          // one byte, ahead of its bytes, and scalar_of splits it off again.
          std::string raw(1, static_cast<char>(v.type_code));
          raw.append(as_chars(v.bytes));
          return arena_value(Kind::Unknown, raw, arena);
        }
      },
      value.content);
}

Val store_encoded(ValueRef v, StringArena& arena) {
  std::int64_t i = 0;
  std::uint64_t u = 0;
  switch (v.code) {
    case ValueCode::Null:
      return Val{};
    case ValueCode::False:
      return Val{0, make_tag(Kind::False)};
    case ValueCode::True:
      return Val{0, make_tag(Kind::True)};
    case ValueCode::Uint: {
      ByteReader r(v.raw);
      r.uleb(u);
      return Val{u, make_tag(Kind::Uint)};
    }
    case ValueCode::Int:
    case ValueCode::Counter:
    case ValueCode::Timestamp: {
      ByteReader r(v.raw);
      r.sleb(i);
      Kind k = v.code == ValueCode::Int       ? Kind::Int
               : v.code == ValueCode::Counter ? Kind::Counter
                                              : Kind::Timestamp;
      return Val::of_int(k, i);
    }
    case ValueCode::Float: {
      std::uint64_t bits = 0;
      // Float bytes are little-endian. Fewer than 8 raw bytes leave the high bytes zero;
      // encode_val always writes all 8.
      for (std::size_t k = 0; k < 8 && k < v.raw.size(); ++k) {
        bits |= std::uint64_t{v.raw[k]} << (8 * k);
      }
      return Val{bits, make_tag(Kind::Float)};
    }
    // Strings go through store_string, so short ones are kept in place here too, as with
    // store_scalar.
    case ValueCode::String:
      return store_string(as_chars(v.raw), arena);
    case ValueCode::Bytes:
      return arena_value(Kind::Bytes, as_chars(v.raw), arena);
    case ValueCode::Unknown:
      // Unknown raw bytes are taken to start with the type code, the same layout encode_val writes
      // for Kind::Unknown.
      return arena_value(Kind::Unknown, as_chars(v.raw), arena);
  }
  // Reached only for a code outside the listed enumerators, which yields Null.
  return Val{};
}

// Strings and bytes are copied out of the arena, so the result does not depend on the arena
// afterwards.
ScalarValue scalar_of(const Val& v, const StringArena& arena) {
  switch (v.kind()) {
    case Kind::Null:
      return Null{};
    case Kind::False:
      return false;
    case Kind::True:
      return true;
    case Kind::Int:
      // Int, Counter and Timestamp hold the int64's two's-complement bits, so this cast restores
      // negatives; -1 is stored as all ones.
      return static_cast<std::int64_t>(v.bits);
    case Kind::Uint:
      return v.bits;
    case Kind::Float:
      return std::bit_cast<double>(v.bits);
    case Kind::Str:
      return std::string(string_of(v, arena));
    case Kind::Bytes: {
      std::string_view b = raw_of(v, arena);
      return Bytes(b.begin(), b.end());
    }
    case Kind::Counter:
      return Counter{static_cast<std::int64_t>(v.bits)};
    case Kind::Timestamp:
      return Timestamp{static_cast<std::int64_t>(v.bits)};
    case Kind::Unknown: {
      std::string_view b = raw_of(v, arena);
      UnknownScalar s;
      // An empty Unknown payload gives a default UnknownScalar instead of reading b[0].
      if (!b.empty()) {
        s.type_code = static_cast<std::uint8_t>(b[0]);
        s.bytes.assign(b.begin() + 1, b.end());
      }
      return s;
    }
    // Object kinds and Run have no scalar form and come back as Null.
    default:
      return Null{};
  }
}

// Appends the payload bytes after whatever raw already holds and returns the metadata word that
// describes only this value's bytes.
std::uint64_t encode_val(const Val& v, const StringArena& arena, std::vector<std::uint8_t>& raw) {
  switch (v.kind()) {
    case Kind::Null:
      return meta(ValueCode::Null, 0);
    case Kind::False:
      return meta(ValueCode::False, 0);
    case Kind::True:
      return meta(ValueCode::True, 0);
    case Kind::Int:
      return varint(ValueCode::Int, static_cast<std::int64_t>(v.bits), raw);
    // Uint uses unsigned LEB128, unlike the signed form varint writes for Int, Counter and
    // Timestamp.
    case Kind::Uint: {
      std::size_t before = raw.size();
      write_uleb(raw, v.bits);
      return meta(ValueCode::Uint, raw.size() - before);
    }
    case Kind::Float:
      // Written least significant byte first, the order store_encoded reads them in.
      for (int i = 0; i < 8; ++i) raw.push_back(static_cast<std::uint8_t>(v.bits >> (8 * i)));
      return meta(ValueCode::Float, 8);
    case Kind::Str: {
      std::string_view s = string_of(v, arena);
      write_bytes(raw, s);
      return meta(ValueCode::String, s.size());
    }
    case Kind::Bytes: {
      std::string_view b = raw_of(v, arena);
      write_bytes(raw, b);
      return meta(ValueCode::Bytes, b.size());
    }
    case Kind::Counter:
      return varint(ValueCode::Counter, static_cast<std::int64_t>(v.bits), raw);
    case Kind::Timestamp:
      return varint(ValueCode::Timestamp, static_cast<std::int64_t>(v.bits), raw);
    case Kind::Unknown: {
      std::string_view b = raw_of(v, arena);
      write_bytes(raw, b);
      return meta(ValueCode::Unknown, b.size());
    }
    // Object kinds and Run encode as Null with no raw bytes.
    default:
      return meta(ValueCode::Null, 0);
  }
}

}  // namespace crdt::detail
