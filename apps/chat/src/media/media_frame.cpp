/*
 * Validates call media frames and converts them to and from a fixed little-endian layout: the kind
 * byte at 0, the sequence at 1, whole milliseconds at 9, the sender length n at 17, the n sender
 * bytes at 19, the payload length p at 19 + n, then the p payload bytes. Encoding validates first,
 * and decoding ends with the same validation, so a frame that passes either one obeys the header's
 * limits. For a sender "ab" and a 5-byte payload the encoding is 23 + 2 + 5 = 30 bytes.
 */
#include "media/media_frame.hpp"

#include <limits>

#include <text_bytes/utf8.hpp>

namespace chat::media {
namespace {

constexpr std::uint64_t kNanosPerMilli = 1'000'000;
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// Folds nanoseconds down to whole milliseconds and drops the remainder: 2 s and 1,999,999 ns give
// 2001. Returns none when seconds * 1000 + extra would pass 64 bits; the check divides rather than
// multiplies, so the test itself cannot overflow.
std::optional<std::uint64_t> whole_millis(const MediaTimestamp& ts) {
  const std::uint64_t extra = ts.nanos / kNanosPerMilli;
  if (ts.seconds > (std::numeric_limits<std::uint64_t>::max() - extra) / 1000) return std::nullopt;
  return ts.seconds * 1000 + extra;
}

template <typename T>
void put_le(std::vector<std::uint8_t>& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
  }
}

template <typename T>
T get_le(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
  }
  return static_cast<T>(value);
}

}  // namespace

std::string_view media_kind_display_name(MediaKind kind) {
  switch (kind) {
    case MediaKind::Microphone:
      return "Microphone";
    case MediaKind::Camera:
      return "Camera";
    case MediaKind::ScreenSharing:
      return "Screen sharing";
  }
  // Reached only for a value outside the three enumerators, such as one cast from a raw byte.
  return "Microphone";
}

bool validate_media_frame(const MediaFrame& frame) {
  return !frame.sender.empty() && frame.sender.size() <= kMaxMediaSender &&
         frame.payload.size() <= kMaxMediaPayload && frame.timestamp.nanos < kNanosPerSecond &&
         whole_millis(frame.timestamp).has_value();
}

std::optional<std::vector<std::uint8_t>> encode_media_frame(const MediaFrame& frame) {
  if (!validate_media_frame(frame)) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(kMediaFrameOverhead + frame.sender.size() + frame.payload.size());
  out.push_back(static_cast<std::uint8_t>(frame.kind));
  put_le<std::uint64_t>(out, frame.sequence);
  put_le<std::uint64_t>(out, *whole_millis(frame.timestamp));
  put_le<std::uint16_t>(out, static_cast<std::uint16_t>(frame.sender.size()));
  out.insert(out.end(), frame.sender.begin(), frame.sender.end());
  put_le<std::uint32_t>(out, static_cast<std::uint32_t>(frame.payload.size()));
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

std::optional<MediaFrame> decode_media_frame(std::span<const std::uint8_t> bytes) {
  // The kind, sequence, milliseconds and sender length fill the first 19 bytes; a kind byte of 3
  // or more names no MediaKind.
  if (bytes.empty() || bytes[0] >= 3 || bytes.size() < 19) return std::nullopt;
  const std::size_t n = get_le<std::uint16_t>(bytes, 17);
  if (19 + n > bytes.size()) return std::nullopt;
  const auto sender = bytes.subspan(19, n);
  if (!text_bytes::is_valid_utf8(sender)) return std::nullopt;
  if (n == 0 || n > kMaxMediaSender) return std::nullopt;
  // The 4-byte payload length must follow the sender before it can be read.
  if (23 + n > bytes.size()) return std::nullopt;
  const std::size_t p = get_le<std::uint32_t>(bytes, 19 + n);
  if (p > kMaxMediaPayload) return std::nullopt;
  if (23 + n + p != bytes.size()) return std::nullopt;  // short or trailing bytes

  const auto millis = get_le<std::uint64_t>(bytes, 9);
  MediaFrame frame;
  frame.kind = static_cast<MediaKind>(bytes[0]);
  frame.sequence = get_le<std::uint64_t>(bytes, 1);
  // Splits the milliseconds back into seconds and nanoseconds: 2001 ms becomes 2 s and 1,000,000
  // ns, so the result is always below one second in nanos.
  frame.timestamp = {millis / 1000, static_cast<std::uint32_t>((millis % 1000) * kNanosPerMilli)};
  frame.sender.assign(sender.begin(), sender.end());
  const auto payload = bytes.subspan(23 + n, p);
  frame.payload.assign(payload.begin(), payload.end());
  if (!validate_media_frame(frame)) return std::nullopt;
  return frame;
}

}  // namespace chat::media
