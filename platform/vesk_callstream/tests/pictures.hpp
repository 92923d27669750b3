#pragma once
// Test pictures: four flat quadrants of known colours, and a way to compare what came back.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vesk_callstream/video_picture.hpp"

namespace vesk_callstream::testing {

using Rgb = std::array<int, 3>;

// Top left, top right, bottom left, bottom right.
inline constexpr std::array<Rgb, 4> kQuadrants{
    {{220, 40, 40}, {40, 200, 60}, {40, 60, 220}, {230, 220, 50}}};

inline std::vector<std::uint8_t> quadrant_picture(int width, int height,
                                                  const std::array<Rgb, 4>& colours = kQuadrants) {
  std::vector<std::uint8_t> rgba(rgba_size(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb& c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(c[0]);
      p[1] = static_cast<std::uint8_t>(c[1]);
      p[2] = static_cast<std::uint8_t>(c[2]);
      p[3] = 255;
    }
  }
  return rgba;
}

inline Rgb pixel_at(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2]};
}

// The centre of every quadrant is within `tolerance` of its colour on every channel.
inline void expect_quadrants(const VideoPicture& picture, int tolerance = 12,
                             const std::array<Rgb, 4>& colours = kQuadrants) {
  const int w = picture.width, h = picture.height;
  const std::array<std::array<int, 2>, 4> centres{
      {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}}};
  for (std::size_t q = 0; q < 4; ++q) {
    const Rgb got = pixel_at(picture.rgba, w, centres[q][0], centres[q][1]);
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(std::abs(got[c] - colours[q][c]), tolerance)
          << "quadrant " << q << " channel " << c << ": " << got[c] << " vs " << colours[q][c];
    }
    EXPECT_EQ(picture.rgba[(static_cast<std::size_t>(centres[q][1]) * w + centres[q][0]) * 4 + 3],
              255);
  }
}

}  // namespace vesk_callstream::testing
