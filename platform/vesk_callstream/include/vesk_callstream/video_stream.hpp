#pragma once
// Screen video: a paced H.264 stream of chunks between copies of this program.
//
// Chunk wire format (integers little-endian), one chunk per sent picture:
//
//   offset  width  field
//   0       1      format version: 1
//   1       1      flags: bit 0 set when the picture is an IDR with its SPS and PPS; other
//                  bits 0
//   2       2      picture width in pixels (1..4096)
//   4       2      picture height in pixels (1..4096)
//   6       4      chunk index: 0 for the sender's first chunk, then one more per chunk
//   10      n      one H.264 access unit in Annex B form (see H264Encoder)
//
// A receiver decodes a chunk only when it follows the previous one without a gap or is an
// IDR; after a gap it waits for the next IDR, which comes at least every two seconds. Chunks
// that do not parse, or whose picture is not the size they announce, are dropped.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vesk_callstream/frame_error.hpp"
#include "vesk_callstream/h264_decoder.hpp"
#include "vesk_callstream/h264_encoder.hpp"
#include "vesk_callstream/video_picture.hpp"

namespace vesk_callstream {

inline constexpr std::uint8_t kChunkVersion = 1;
inline constexpr std::size_t kChunkHeaderSize = 10;

struct ChunkHeader {
  bool keyframe = false;
  int width = 0;
  int height = 0;
  std::uint32_t index = 0;
  bool operator==(const ChunkHeader&) const = default;
};

// None when the bytes do not start with a valid header.
std::optional<ChunkHeader> parse_chunk_header(std::span<const std::uint8_t> chunk);

// Nothing to send for this offer (paced out).
struct Paced {
  bool operator==(const Paced&) const = default;
};
using SenderAnswer = std::variant<Paced, std::vector<std::uint8_t>, FrameError>;

class VideoStreamSender {
 public:
  // None when the encoder refuses the size or rate.
  static std::optional<VideoStreamSender> create(int width, int height, std::uint32_t fps);

  // Offers the newest picture (width x height RGBA) at monotonic time `now`. Pictures come
  // out at most `fps` times a second on average; an offer before the next slot is Paced. An
  // error for a picture of another size or an encoder failure.
  SenderAnswer offer(std::span<const std::uint8_t> rgba, Clock::time_point now);

  int width() const { return encoder_.width(); }
  int height() const { return encoder_.height(); }

 private:
  VideoStreamSender(H264Encoder encoder, Clock::duration interval)
      : encoder_(std::move(encoder)), interval_(interval) {}

  H264Encoder encoder_;
  Clock::duration interval_;
  std::optional<Clock::time_point> next_slot_;
  std::uint32_t next_index_ = 0;
};

class VideoStreamReceiver {
 public:
  // The pictures the chunk completes (at most one today), oldest first; garbage gives none.
  std::vector<VideoPicture> push(std::span<const std::uint8_t> chunk);

 private:
  H264Decoder decoder_;
  std::optional<std::uint32_t> last_index_;
  bool waiting_for_keyframe_ = true;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace vesk_callstream
