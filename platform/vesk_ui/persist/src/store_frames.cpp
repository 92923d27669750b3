/*
 * Encodes and checks the store's frames: a 4-byte magic, the payload's length and CRC-32, a CRC-32
 * of those 12 bytes, then the payload, with every integer little-endian. A reader checks a header
 * with read_frame_header, then the payload it names with payload_intact. find_frame_header resumes
 * reading after damage. looks_like_torn_frame and the document-chunk helpers let a loader tell a
 * tail cut short by a crash, or unframed older bytes, apart from damage.
 */
#include "store_frames.hpp"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vesk_ui::persist {
namespace {

constexpr std::uint8_t kFrameMagic[4] = {'V', 'K', 'S', 'F'};
// What every chunk of the document library starts with.
constexpr std::uint8_t kDocumentChunkMagic[4] = {'V', 'K', 'D', 'C'};
constexpr std::size_t kHeaderChecked = 12;  // magic, length and payload checksum

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  // Calling crc32 with a null buffer yields zlib's initial value, so the result is the plain
  // CRC-32 of the bytes.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB - 1 per call; a payload is never longer.
  crc = ::crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
  return static_cast<std::uint32_t>(crc);
}

void put_u32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
}

std::optional<std::size_t> find_magic(std::span<const std::uint8_t> bytes, std::size_t from,
                                      const std::uint8_t (&magic)[4]) {
  if (from >= bytes.size()) return std::nullopt;
  // memmem, a GNU/BSD extension from string.h, gives the start of the first match or null; the
  // subtraction turns that pointer back into an index into the whole span.
  const void* found = ::memmem(bytes.data() + from, bytes.size() - from, magic, sizeof magic);
  if (!found) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
}

}  // namespace

std::vector<std::uint8_t> frame_bytes(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out(kFrameHeaderSize + payload.size());
  std::memcpy(out.data(), kFrameMagic, sizeof kFrameMagic);
  put_u32(out.data() + 4, static_cast<std::uint32_t>(payload.size()));
  put_u32(out.data() + 8, crc32_of(payload));
  // The header checksum covers bytes 0 to 11, the magic, the length and the payload checksum, so
  // it can only be computed after all three are written.
  put_u32(out.data() + 12, crc32_of(std::span(out).first(kHeaderChecked)));
  if (!payload.empty()) std::memcpy(out.data() + kFrameHeaderSize, payload.data(), payload.size());
  return out;
}

std::optional<FrameHeader> read_frame_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFrameHeaderSize) return std::nullopt;
  if (std::memcmp(bytes.data(), kFrameMagic, sizeof kFrameMagic) != 0) return std::nullopt;
  if (get_u32(bytes.data() + 12) != crc32_of(bytes.first(kHeaderChecked))) return std::nullopt;
  return FrameHeader{get_u32(bytes.data() + 4), get_u32(bytes.data() + 8)};
}

bool payload_intact(const FrameHeader& header, std::span<const std::uint8_t> payload) {
  return payload.size() == header.payload_length && crc32_of(payload) == header.payload_checksum;
}

std::optional<std::size_t> find_frame_header(std::span<const std::uint8_t> bytes,
                                             std::size_t from) {
  // A magic match whose header fails its own checksum is skipped by one byte, so payload bytes
  // that merely contain the magic are passed over.
  for (std::optional<std::size_t> at = find_magic(bytes, from, kFrameMagic); at;
       at = find_magic(bytes, *at + 1, kFrameMagic)) {
    if (read_frame_header(bytes.subspan(*at))) return at;
  }
  return std::nullopt;
}

bool looks_like_torn_frame(std::span<const std::uint8_t> tail) {
  if (tail.empty()) return false;
  if (tail.size() < kFrameHeaderSize) {
    // With fewer than 16 bytes, only as many magic bytes as are present are compared: a 2-byte
    // tail 'V','K' counts as torn, and 'V','X' does not.
    const std::size_t n = std::min(tail.size(), sizeof kFrameMagic);
    return std::memcmp(tail.data(), kFrameMagic, n) == 0;
  }
  const std::optional<FrameHeader> header = read_frame_header(tail);
  // The 64-bit sum keeps 16 plus a length near 4 GiB from wrapping. A header naming 100 payload
  // bytes with only 50 following it is torn; one whose payload fits is not.
  return header && kFrameHeaderSize + std::uint64_t{header->payload_length} > tail.size();
}

bool starts_with_document_chunk(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kDocumentChunkMagic &&
         std::memcmp(bytes.data(), kDocumentChunkMagic, sizeof kDocumentChunkMagic) == 0;
}

std::optional<std::size_t> find_document_chunk(std::span<const std::uint8_t> bytes,
                                               std::size_t from) {
  return find_magic(bytes, from, kDocumentChunkMagic);
}

}  // namespace vesk_ui::persist
