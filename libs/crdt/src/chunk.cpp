/*
 * Frames a body as a chunk made of magic, a 4-byte checksum, a version byte, a type byte, the body
 * length in LEB128, and then the body. header_of builds these bytes with the checksum left at
 * zero. framed and write_chunk_header then patch in the first four bytes of the hash. The hash is
 * a SHA-256 over everything from the version byte to the end of the body, so chunk_hash can
 * compute it without building the chunk. read_chunk checks the magic, the lengths, the version,
 * minimal length encoding, the checksum and the type, in that order.
 */
#include "chunk.hpp"

#include <algorithm>
#include <cstring>

#include "byte_io.hpp"
#include "digest.hpp"

namespace crdt::detail {

namespace {
constexpr std::uint8_t kMagic[4] = {'V', 'K', 'D', 'C'};
constexpr std::size_t kChecksumSize = 4;
}  // namespace

namespace {

// Equals 8: the offset of the version byte, where the hashed bytes begin.
constexpr std::size_t kHashedFrom = sizeof(kMagic) + kChecksumSize;

// 32 bytes is enough: 10 fixed bytes plus at most 10 LEB128 bytes for a 64-bit length.
struct Header {
  std::uint8_t bytes[32];
  std::size_t size;
};

// The loop writes a byte before it tests, so a size of 0 still gets one byte, 0x00. For example,
// 300 (0x12C) gives 0xAC and then 0x02, for a header size of 12.
Header header_of(ChunkType type, std::size_t body_size) {
  Header h{{kMagic[0], kMagic[1], kMagic[2], kMagic[3], 0, 0, 0, 0, kFormatVersion,
            static_cast<std::uint8_t>(type)},
           10};
  for (std::uint64_t v = body_size;; v >>= 7) {
    h.bytes[h.size++] = static_cast<std::uint8_t>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
    if (v < 0x80) break;
  }
  return h;
}

// The header, copied first, carries a zero checksum at offset 4, and the hash prefix overwrites it
// after the body is in place.
std::vector<std::uint8_t> framed(const Header& h, std::span<const std::uint8_t> body,
                                 const ChangeHash& hash) {
  std::vector<std::uint8_t> out(h.size + body.size());
  std::memcpy(out.data(), h.bytes, h.size);
  if (!body.empty()) std::memcpy(out.data() + h.size, body.data(), body.size());
  std::memcpy(out.data() + sizeof(kMagic), hash.bytes.data(), kChecksumSize);
  return out;
}

}  // namespace

// The header is at most 20 bytes, which fits the kMaxChunkHeader bytes that `out` must have room
// for.
std::size_t write_chunk_header(std::uint8_t* out, ChunkType type, std::size_t body_size,
                               const ChangeHash& hash) {
  Header h = header_of(type, body_size);
  std::memcpy(out, h.bytes, h.size);
  std::memcpy(out + sizeof(kMagic), hash.bytes.data(), kChecksumSize);
  return h.size;
}

// The hash skips the magic and checksum, so it can be taken before the checksum exists and matches
// what read_chunk recomputes.
ChangeHash chunk_hash(ChunkType type, std::span<const std::uint8_t> body) {
  Header h = header_of(type, body.size());
  std::span<const std::uint8_t> parts[] = {std::span(h.bytes + kHashedFrom, h.size - kHashedFrom),
                                           body};
  return sha256(parts);
}

std::vector<std::uint8_t> write_chunk(ChunkType type, std::span<const std::uint8_t> body,
                                      ChangeHash* hash_out) {
  ChangeHash hash = chunk_hash(type, body);
  if (hash_out) *hash_out = hash;
  return framed(header_of(type, body.size()), body, hash);
}

// The given hash fills the checksum as it is, without hashing the body again.
std::vector<std::uint8_t> write_chunk_known(ChunkType type, std::span<const std::uint8_t> body,
                                            const ChangeHash& hash) {
  return framed(header_of(type, body.size()), body, hash);
}

Result<ChunkView> read_chunk(std::span<const std::uint8_t> bytes) {
  // Equals 10: magic, checksum, version and type, with the length following.
  constexpr std::size_t fixed = sizeof(kMagic) + kChecksumSize + 2;
  // Bytes that start like a chunk but stop early are a torn write; anything else is not ours.
  if (std::memcmp(bytes.data(), kMagic, std::min(bytes.size(), sizeof(kMagic))) != 0) {
    return Error{ErrorCode::BadMagic, "not a document chunk"};
  }
  // Reached only when a shorter input matched the magic as far as it went, so a cut-off magic
  // counts as truncated rather than foreign.
  if (bytes.size() < sizeof(kMagic)) {
    return Error{ErrorCode::Truncated, "input ends inside a chunk header"};
  }
  if (bytes.size() < fixed) return Error{ErrorCode::Truncated, "input ends inside a chunk header"};
  std::uint8_t version = bytes[sizeof(kMagic) + kChecksumSize];
  if (version != kFormatVersion) {
    return Error{ErrorCode::UnsupportedVersion,
                 "format version " + std::to_string(version) + " is not supported"};
  }
  std::uint8_t type = bytes[sizeof(kMagic) + kChecksumSize + 1];
  ByteReader r(bytes.subspan(fixed));
  std::uint64_t length;
  // The length starts right after the type byte, and a LEB128 that runs off the end counts as
  // truncated.
  if (!r.uleb(length)) return Error{ErrorCode::Truncated, "input ends inside a chunk header"};
  if (length > r.remaining()) {
    return Error{ErrorCode::Truncated, "input ends inside a chunk body"};
  }
  std::size_t header = static_cast<std::size_t>(r.position() - bytes.data());
  // Only the shortest encoding is accepted, so each type and body has a single header, the one
  // header_of writes. The checksum checked below then agrees with chunk_hash for the same type and
  // body.
  if (header != fixed + uleb_size(length)) {
    return Error{ErrorCode::Malformed, "chunk length is not minimally encoded"};
  }
  std::size_t total = header + static_cast<std::size_t>(length);
  ChunkView view;
  view.size = total;
  view.body = bytes.subspan(header, static_cast<std::size_t>(length));
  // This covers the same bytes chunk_hash covers, read in place from the input.
  view.hash =
      sha256(bytes.subspan(sizeof(kMagic) + kChecksumSize, total - sizeof(kMagic) - kChecksumSize));
  // Only the first kChecksumSize bytes of the full hash are stored in the chunk.
  bool checksum_ok = std::equal(view.hash.bytes.begin(), view.hash.bytes.begin() + kChecksumSize,
                                bytes.begin() + sizeof(kMagic));
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  checksum_ok = true;  // let the fuzzer reach the decoders behind the checksum
#endif
  if (!checksum_ok) {
    return Error{ErrorCode::BadChecksum, "chunk checksum does not match its bytes"};
  }
  // The type is checked last, so a corrupt type byte in a chunk whose checksum is wrong reports
  // BadChecksum.
  if (type != static_cast<std::uint8_t>(ChunkType::Document) &&
      type != static_cast<std::uint8_t>(ChunkType::Change)) {
    return Error{ErrorCode::Malformed, "unknown chunk type " + std::to_string(type)};
  }
  view.type = static_cast<ChunkType>(type);
  return view;
}

}  // namespace crdt::detail
