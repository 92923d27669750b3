#pragma once
// H.264 encoding of RGBA pictures (openh264, constrained baseline).
//
// Output: one access unit per picture in Annex B form (each NAL unit behind a 00 00 00 01 start
// code), every layer of the picture concatenated. The first picture is an IDR preceded by its
// SPS and PPS, and so is every picture after which the next, at the nominal rate, would come
// more than two seconds after the last IDR: a decoder that starts mid-stream or lost units
// recovers within two seconds.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vesk_callstream/frame_error.hpp"

namespace vesk_callstream {

using Clock = std::chrono::steady_clock;

// The longest stretch between two IDR pictures.
inline constexpr std::chrono::seconds kKeyframeInterval{2};
// Sides beyond this are refused by the encoder and dropped by the decoders.
inline constexpr int kMaxVideoSide = 4096;

class H264Encoder {
 public:
  // None when the size is not even and within 16..kMaxVideoSide, the rate is 0, or openh264
  // refuses its parameters.
  static std::optional<H264Encoder> create(int width, int height, std::uint32_t fps);
  H264Encoder(H264Encoder&&) noexcept;
  H264Encoder& operator=(H264Encoder&&) noexcept;
  ~H264Encoder();

  // Encodes one picture of exactly width x height x 4 bytes. Empty output when the encoder
  // skipped the picture; an error for a picture of another size or an encoder failure. Without
  // a time, the monotonic clock is read.
  Result<std::vector<std::uint8_t>> encode(std::span<const std::uint8_t> rgba);
  Result<std::vector<std::uint8_t>> encode(std::span<const std::uint8_t> rgba,
                                           Clock::time_point now);

  // The next picture is an IDR.
  void request_keyframe();

  int width() const;
  int height() const;

 private:
  struct State;
  explicit H264Encoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// True when the access unit holds an IDR slice (NAL type 5).
bool contains_idr(std::span<const std::uint8_t> access_unit);

}  // namespace vesk_callstream
