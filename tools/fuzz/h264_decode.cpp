// Any bytes as a sequence of access units (a 16-bit little-endian length before each): the
// decoder never crashes and every picture it gives is as large as its size says.
#include <cstdlib>

#include "vesk_callstream/h264_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk_callstream::H264Decoder decoder;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    const std::span<const std::uint8_t> unit(data + at, std::min(length, size - at));
    at += unit.size();
    auto result = decoder.decode(unit);
    if (result.ok() && result.value()) {
      const auto& picture = *result.value();
      if (picture.rgba.size() != vesk_callstream::rgba_size(picture.width, picture.height)) {
        std::abort();
      }
    }
  }
  return 0;
}
