/*
 * Converts the public identity and value types to and from text and bytes. Hex text becomes a byte
 * buffer, which ActorId and ChangeHash then size-check. ActorId also gets random generation and a
 * bytewise ordering, scalar values get an equality that compares floating-point bits, and error
 * codes get readable names.
 */
#include "crdt/types.hpp"

#include <sodium.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include <text_bytes/hex.hpp>

namespace crdt {

namespace {

// An odd digit count is refused before parsing, since each byte takes two hex digits, so "abc"
// gives nullopt.
std::optional<Bytes> bytes_of_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes out(hex.size() / 2);
  if (!text_bytes::parse_hex(hex, out)) return std::nullopt;
  return out;
}

}  // namespace

// Only the first size_ bytes of data_ are filled here, and operator<=> reads no further than each
// side's size_.
std::optional<ActorId> ActorId::from_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMaxSize) return std::nullopt;
  ActorId id;
  std::copy(bytes.begin(), bytes.end(), id.data_.begin());
  id.size_ = static_cast<std::uint8_t>(bytes.size());
  return id;
}

std::optional<ActorId> ActorId::from_hex(std::string_view hex) {
  auto bytes = bytes_of_hex(hex);
  if (!bytes) return std::nullopt;
  return from_bytes(*bytes);
}

ActorId ActorId::random() {
  // sodium_init has to succeed before randombytes_buf may be called.
  if (sodium_init() < 0) std::abort();  // no entropy source: nothing sensible to do
  std::array<std::uint8_t, 16> raw;
  randombytes_buf(raw.data(), raw.size());
  return *from_bytes(raw);
}

std::string ActorId::to_hex() const {
  return text_bytes::lower_hex(bytes());
}

// Orders by the common prefix first, compared as unsigned bytes by memcmp, then by length. For
// example, bytes 0A 0B sort before 0A 0B 00.
std::strong_ordering ActorId::operator<=>(const ActorId& other) const {
  std::size_t n = std::min(size_, other.size_);
  int c = n ? std::memcmp(data_.data(), other.data_.data(), n) : 0;
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return size_ <=> other.size_;
}

std::string ChangeHash::to_hex() const {
  return text_bytes::lower_hex(bytes);
}

std::optional<ChangeHash> ChangeHash::from_hex(std::string_view hex) {
  auto raw = bytes_of_hex(hex);
  // A hash must be exactly 32 bytes, which is 64 hex digits.
  if (!raw || raw->size() != 32) return std::nullopt;
  ChangeHash h;
  std::copy(raw->begin(), raw->end(), h.bytes.begin());
  return h;
}

std::string ObjId::to_string() const {
  if (is_root()) return "_root";
  // For example, counter 5 of an actor with bytes AB CD gives "5@abcd".
  return std::to_string(counter) + "@" + actor.to_hex();
}

bool ScalarValue::operator==(const ScalarValue& other) const {
  if (content.index() != other.content.index()) return false;
  if (auto* d = std::get_if<double>(&content)) {
    return std::bit_cast<std::uint64_t>(*d) ==
           std::bit_cast<std::uint64_t>(std::get<double>(other.content));
  }
  return content == other.content;
}

std::string_view to_string(ErrorCode code) {
  switch (code) {
    case ErrorCode::NoSuchObject:
      return "no such object";
    case ErrorCode::WrongObjectType:
      return "wrong object type";
    case ErrorCode::IndexOutOfRange:
      return "index out of range";
    case ErrorCode::NotACounter:
      return "not a counter";
    case ErrorCode::InvalidActor:
      return "invalid actor";
    case ErrorCode::InvalidText:
      return "invalid text";
    case ErrorCode::InvalidChange:
      return "invalid change";
    case ErrorCode::Truncated:
      return "truncated";
    case ErrorCode::BadMagic:
      return "bad magic";
    case ErrorCode::UnsupportedVersion:
      return "unsupported version";
    case ErrorCode::BadChecksum:
      return "bad checksum";
    case ErrorCode::BadHash:
      return "bad hash";
    case ErrorCode::Malformed:
      return "malformed";
  }
  // Reached only for a value outside the listed enumerators, since every case returns.
  return "unknown error";
}

}  // namespace crdt
