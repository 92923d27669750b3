#pragma once
// A raw picture as the capture pipelines give it and the decoders return it: straight RGBA,
// four bytes per pixel, rows packed without padding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk_callstream {

struct VideoPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
};

inline std::size_t rgba_size(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// Writes the picture as B, G, R, A bytes per pixel (a little-endian ARGB word, what Cairo
// paints), `dst_stride` bytes per row. Decoded pictures are opaque, so this is also their
// premultiplied form.
void copy_picture_as_bgra(const VideoPicture& picture, std::uint8_t* dst, int dst_stride);

}  // namespace vesk_callstream
