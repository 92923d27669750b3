#pragma once
// The store's framing of the document file. Every append (and every whole save) is one frame:
//
//   magic "VKSF" | payload length (u32 LE) | CRC-32 of the payload (u32 LE)
//   | CRC-32 of the 12 bytes before it (u32 LE) | payload
//
// The payload is what the document library saved (a whole save, or the change chunks of an
// incremental save). The header checks itself, so a damaged length is noticed and the reader
// looks for the next header instead of trusting it; a damaged payload is skipped by its
// (checked) length. Either way every intact frame after a damaged one is still read.
//
// Files written before frames existed are the document library's bytes as they are; they still
// load, and frames appended to them follow those bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vesk_ui::persist {

inline constexpr std::size_t kFrameHeaderSize = 16;
// Larger payloads are never written: a file holds at most kMaxDocumentFileBytes anyway.
inline constexpr std::uint64_t kMaxFramePayload = 0xFFFFFFFFu;

// The frame holding `payload`, header included.
std::vector<std::uint8_t> frame_bytes(std::span<const std::uint8_t> payload);

struct FrameHeader {
  std::uint32_t payload_length = 0;
  std::uint32_t payload_checksum = 0;
};

// The header at the start of `bytes`, when it is one and checks out.
std::optional<FrameHeader> read_frame_header(std::span<const std::uint8_t> bytes);

// Whether `payload` matches the header's checksum.
bool payload_intact(const FrameHeader& header, std::span<const std::uint8_t> payload);

// Where the next intact frame header starts at or after `from`; none when there is none.
std::optional<std::size_t> find_frame_header(std::span<const std::uint8_t> bytes, std::size_t from);

// Whether the bytes could be the beginning of a frame cut short by a crash: the start of the
// magic, or a whole header whose payload runs past the end.
bool looks_like_torn_frame(std::span<const std::uint8_t> tail);

// Whether the bytes start with the document library's own chunk magic (a file written before
// frames existed).
bool starts_with_document_chunk(std::span<const std::uint8_t> bytes);

// Where the document library's chunk magic next occurs at or after `from`.
std::optional<std::size_t> find_document_chunk(std::span<const std::uint8_t> bytes,
                                               std::size_t from);

}  // namespace vesk_ui::persist
