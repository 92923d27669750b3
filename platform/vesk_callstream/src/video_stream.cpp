/*
 * Builds and reads the chunk format. The sender paces offered pictures onto frame-interval slots,
 * encodes them, and puts the ten-byte header in front of each access unit. The receiver checks
 * each header and tracks the index to spot gaps. It holds back non-IDR chunks after a gap or a
 * failed decode, restarts its decoder when an IDR announces a new size, and returns only pictures
 * of that size.
 */
#include "vesk_callstream/video_stream.hpp"

#include <chrono>

namespace vesk_callstream {
namespace {

std::uint16_t read_u16(const std::uint8_t* p) {
  // p[0] is the low byte: the bytes 0x00 0x05 read as 1280.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put_u16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint8_t kKeyframeFlag = 0x01;

}  // namespace

std::optional<ChunkHeader> parse_chunk_header(std::span<const std::uint8_t> chunk) {
  if (chunk.size() < kChunkHeaderSize || chunk[0] != kChunkVersion) return std::nullopt;
  // A header with any flag bit other than bit 0 set is refused.
  if ((chunk[1] & ~kKeyframeFlag) != 0) return std::nullopt;
  ChunkHeader header{.keyframe = (chunk[1] & kKeyframeFlag) != 0,
                     .width = read_u16(&chunk[2]),
                     .height = read_u16(&chunk[4]),
                     .index = read_u32(&chunk[6])};
  // A u16 holds up to 65535, so the 4096 limit must be checked here.
  if (header.width == 0 || header.height == 0 || header.width > kMaxVideoSide ||
      header.height > kMaxVideoSide) {
    return std::nullopt;
  }
  return header;
}

std::optional<VideoStreamSender> VideoStreamSender::create(int width, int height,
                                                           std::uint32_t fps) {
  auto encoder = H264Encoder::create(width, height, fps);
  if (!encoder) return std::nullopt;
  const auto interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  return VideoStreamSender(std::move(*encoder), interval);
}

SenderAnswer VideoStreamSender::offer(std::span<const std::uint8_t> rgba, Clock::time_point now) {
  if (next_slot_ && now < *next_slot_) return Paced{};
  // Slots follow each other at the frame interval; a caller that fell behind by more than a
  // slot starts over from now instead of sending a burst.
  next_slot_ = next_slot_ ? *next_slot_ + interval_ : now + interval_;
  // With a 33.3 ms interval, a first offer at 0 ms sets the slot to 33.3 ms, and an offer at 40 ms
  // moves it to 66.7 ms. If the next offer comes at 150 ms, the new slot of 100 ms is already
  // past, so it becomes 183.3 ms.
  if (*next_slot_ <= now) next_slot_ = now + interval_;

  // The slot is spent before encoding, so after a failed or skipped picture the next picture still
  // waits for the next slot.
  auto encoded = encoder_.encode(rgba, now);
  if (!encoded.ok()) return encoded.error();
  const std::vector<std::uint8_t>& unit = encoded.value();
  // A skipped picture reads as Paced and takes no index.
  if (unit.empty()) return Paced{};

  std::vector<std::uint8_t> chunk(kChunkHeaderSize + unit.size());
  chunk[0] = kChunkVersion;
  // The flag comes from scanning the unit, not from a request, so it marks every IDR the encoder
  // produced.
  chunk[1] = contains_idr(unit) ? kKeyframeFlag : 0;
  put_u16(&chunk[2], static_cast<std::uint32_t>(encoder_.width()));
  put_u16(&chunk[4], static_cast<std::uint32_t>(encoder_.height()));
  // The index wraps from 4294967295 to 0, and the receiver's last index plus one wraps the same
  // way, so the wrap is not seen as a gap.
  put_u32(&chunk[6], next_index_++);
  std::copy(unit.begin(), unit.end(), chunk.begin() + kChunkHeaderSize);
  return chunk;
}

std::vector<VideoPicture> VideoStreamReceiver::push(std::span<const std::uint8_t> chunk) {
  std::vector<VideoPicture> pictures;
  const auto header = parse_chunk_header(chunk);
  if (!header) return pictures;
  // Nothing follows before the first chunk, because last_index_ is still empty.
  const bool follows = last_index_ && header->index == *last_index_ + 1;
  if (!header->keyframe && (!follows || waiting_for_keyframe_)) {
    // A gap (or the start of the stream): the references of this picture are missing.
    waiting_for_keyframe_ = true;
    // The dropped chunk's index is still recorded, so later gaps are measured from the newest
    // chunk seen.
    last_index_ = header->index;
    return pictures;
  }
  last_index_ = header->index;
  // Starting at 0 x 0 makes the first keyframe always create a fresh decoder.
  if (header->keyframe && (header->width != width_ || header->height != height_)) {
    // A new size starts a fresh decoder rather than trusting it to follow the change.
    decoder_ = H264Decoder();
    width_ = header->width;
    height_ = header->height;
  }
  auto decoded = decoder_.decode(chunk.subspan(kChunkHeaderSize));
  if (!decoded.ok()) {
    // After a failed decode, only IDRs are decoded until one succeeds.
    waiting_for_keyframe_ = true;
    return pictures;
  }
  waiting_for_keyframe_ = false;
  // A picture whose size differs from the one the last keyframe announced is dropped, yet the
  // decode still clears the wait for a keyframe.
  if (decoded.value() && decoded.value()->width == width_ && decoded.value()->height == height_) {
    pictures.push_back(std::move(*decoded.value()));
  }
  return pictures;
}

}  // namespace vesk_callstream
