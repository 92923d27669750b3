#pragma once
// H.264 decoding into RGBA pictures (openh264), one decoder per incoming stream.
//
// Fed Annex B access units as H264Encoder makes them. Loss and corruption are survived: a unit
// that does not decode gives an error and no picture, and pictures come again from the next
// IDR on. No concealed (guessed) pictures are returned. A stream that changes its size is
// followed from its next SPS.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "vesk_callstream/frame_error.hpp"
#include "vesk_callstream/video_picture.hpp"

namespace vesk_callstream {

class H264Decoder {
 public:
  H264Decoder();
  H264Decoder(H264Decoder&&) noexcept;
  H264Decoder& operator=(H264Decoder&&) noexcept;
  ~H264Decoder();

  // A picture when the unit completes one; none when it completes none (parameter sets only,
  // an empty unit, waiting for an IDR after loss); an error when the unit is corrupt.
  Result<std::optional<VideoPicture>> decode(std::span<const std::uint8_t> access_unit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vesk_callstream
