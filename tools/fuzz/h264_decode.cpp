// Any bytes, split into access units at the first byte's choice: decoding never crashes and
// every picture is the size it says.
#include <cstdlib>

#include "vesk_callstream/h264_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vesk_callstream::H264Decoder decoder;
  const std::size_t unit = 64 + static_cast<std::size_t>(data[0]) * 16;
  for (std::size_t at = 1; at < size; at += unit) {
    const std::span<const std::uint8_t> bytes(data + at, std::min(unit, size - at));
    auto result = decoder.decode(bytes);
    if (result.ok() && result.value()) {
      const auto& picture = *result.value();
      if (picture.rgba.size() != vesk_callstream::rgba_size(picture.width, picture.height))
        std::abort();
    }
  }
  return 0;
}
