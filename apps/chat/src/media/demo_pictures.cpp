/*
 * Paints two fixed demo pictures, a four-tile call grid and a shared-screen shot, onto an opaque
 * RGBA canvas and encodes them as PNG. Every shape works out, per pixel, how much of the pixel's
 * centre it covers, and blend mixes the colour in by that share, which softens the edges. The
 * canvas keeps four bytes per pixel in row order, and each write sets alpha to 255.
 */
#include "media/demo_pictures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include <vesk_ui/png_encode.hpp>

namespace chat::media {
namespace {

// Clamps to 0..255, then truncates: 127.9 becomes 127 and -3 becomes 0.
std::uint8_t channel_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

struct CallTileLook {
  Rgb tile;
  Rgb avatar;
};

}  // namespace

// The sum is done in int before clamping, so 250 brightened by 18 gives 255 instead of wrapping; a
// negative delta darkens down to 0.
Rgb brighten_color(Rgb color, int delta) {
  const auto up = [delta](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(c + delta, 0, 255));
  };
  return {up(color.r), up(color.g), up(color.b)};
}

// Negative sizes become 0, which gives an empty canvas; every byte starts at 255, so the canvas
// starts opaque white.
RgbaCanvas::RgbaCanvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 255) {}

Rgb RgbaCanvas::pixel(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void RgbaCanvas::vertical_gradient(Rgb top, Rgb bottom) {
  for (int y = 0; y < height_; ++y) {
    // Row 0 gets `top` exactly and the last row gets `bottom`: for 360 rows, row 359 has t = 1. A
    // single row takes the top colour, which avoids dividing by zero.
    const double t = height_ > 1 ? static_cast<double>(y) / (height_ - 1) : 0.0;
    const auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return channel_byte(a + t * (static_cast<double>(b) - a));
    };
    const Rgb c{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
    for (int x = 0; x < width_; ++x) {
      std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  }
}

void RgbaCanvas::blend(int x, int y, Rgb color, double coverage) {
  // Pixels off the canvas are left untouched, and so are pixels whose coverage is zero, below zero
  // or NaN.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(coverage > 0)) return;
  const double c = std::min(coverage, 1.0);
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  // A linear mix by coverage: at 0.5, a source of 200 over 100 gives 150.
  const auto mix = [c](std::uint8_t src, std::uint8_t dst) {
    return channel_byte(c * src + (1 - c) * dst);
  };
  p[0] = mix(color.r, p[0]);
  p[1] = mix(color.g, p[1]);
  p[2] = mix(color.b, p[2]);
  p[3] = 255;
}

double rounded_rect_coverage(double x, double y, double w, double h, double radius, int px,
                             int py) {
  const double cx = px + 0.5, cy = py + 0.5;
  if (cx < x || cy < y || cx > x + w || cy > y + h) return 0;
  // The radius is kept between 0 and half the shorter side, so opposite corner arcs never overlap.
  const double r = std::clamp(radius, 0.0, std::min(w, h) / 2);
  // Inside a corner square the corner circle decides.
  const double ox = cx < x + r ? x + r : (cx > x + w - r ? x + w - r : cx);
  const double oy = cy < y + r ? y + r : (cy > y + h - r ? y + h - r : cy);
  // If the pixel centre's x or y lies between the corner circles' centres, the centre is off the
  // corner squares and fully covered. Otherwise coverage fades over one pixel across the circle's
  // edge. For a box at 0,0 with radius 12, pixel 0,0 has its centre at (0.5,0.5), which is 16.26
  // from (12,12), so 12.5 − 16.26 clamps to 0.
  if (ox == cx || oy == cy) return 1;
  return std::clamp(r + 0.5 - std::hypot(cx - ox, cy - oy), 0.0, 1.0);
}

double disc_coverage(double cx, double cy, double radius, int px, int py) {
  // A pixel whose centre lies exactly on the circle gets 0.5; a centre half a pixel or more inside
  // gets 1.
  return std::clamp(radius + 0.5 - std::hypot(px + 0.5 - cx, py + 0.5 - cy), 0.0, 1.0);
}

void RgbaCanvas::fill_rounded_rect(double x, double y, double w, double h, double radius,
                                   Rgb color) {
  for (int py = static_cast<int>(std::floor(y)); py <= static_cast<int>(std::ceil(y + h)); ++py) {
    for (int px = static_cast<int>(std::floor(x)); px <= static_cast<int>(std::ceil(x + w)); ++px) {
      blend(px, py, color, rounded_rect_coverage(x, y, w, h, radius, px, py));
    }
  }
}

void RgbaCanvas::fill_disc(double cx, double cy, double radius, Rgb color) {
  // The box reaches one pixel past the radius, so it takes in the edge pixels, whose coverage only
  // runs out at radius + 0.5.
  for (int py = static_cast<int>(std::floor(cy - radius - 1));
       py <= static_cast<int>(std::ceil(cy + radius + 1)); ++py) {
    for (int px = static_cast<int>(std::floor(cx - radius - 1));
         px <= static_cast<int>(std::ceil(cx + radius + 1)); ++px) {
      blend(px, py, color, disc_coverage(cx, cy, radius, px, py));
    }
  }
}

void RgbaCanvas::stroke_rounded_ring(double x, double y, double w, double h, double radius,
                                     double thickness, Rgb color) {
  for (int py = static_cast<int>(std::floor(y)); py <= static_cast<int>(std::ceil(y + h)); ++py) {
    for (int px = static_cast<int>(std::floor(x)); px <= static_cast<int>(std::ceil(x + w)); ++px) {
      // Ring coverage is the outer rectangle minus an inner one, shrunk by `thickness` on every
      // side with its radius reduced to match. A thickness of 3 around 286 by 146 at radius 12
      // leaves an inner 280 by 140 at radius 9.
      const double outer = rounded_rect_coverage(x, y, w, h, radius, px, py);
      const double inner = rounded_rect_coverage(x + thickness, y + thickness, w - 2 * thickness,
                                                 h - 2 * thickness, radius - thickness, px, py);
      blend(px, py, color, outer - inner);
    }
  }
}

RgbaCanvas draw_call_grid() {
  // Tiles of 286 by 146 sit 26 from each edge with a gap of 16: 26 + 286 + 16 + 286 + 26 = 640
  // across, and 26 + 146 + 16 + 146 + 26 = 360 down.
  RgbaCanvas canvas(640, 360);
  canvas.vertical_gradient(rgb_hex(0x261C1A), rgb_hex(0x1A1211));
  constexpr std::array<CallTileLook, 4> looks{{
      {rgb_hex(0x3A2C29), rgb_hex(0xE87A5E)},
      {rgb_hex(0x2E3330), rgb_hex(0x6FB38A)},
      {rgb_hex(0x2C2F3A), rgb_hex(0x7A8FE8)},
      {rgb_hex(0x3A3329), rgb_hex(0xE8C25E)},
  }};
  constexpr std::array<std::array<double, 2>, 4> origins{
      {{26, 26}, {328, 26}, {26, 188}, {328, 188}}};
  constexpr std::size_t kSpeaking = 0;
  for (std::size_t i = 0; i < origins.size(); ++i) {
    const double x = origins[i][0], y = origins[i][1];
    const CallTileLook& look = looks[i];
    canvas.fill_rounded_rect(x, y, 286, 146, 12, look.tile);
    // The lower half is a touch brighter, as if lit from below the camera.
    for (int py = static_cast<int>(y + 73); py < static_cast<int>(y + 146); ++py) {
      for (int px = static_cast<int>(x); px < static_cast<int>(x + 286); ++px) {
        // Blending by the tile's own coverage keeps the brighter half inside the rounded corners.
        const double cover = rounded_rect_coverage(x, y, 286, 146, 12, px, py);
        canvas.blend(px, py, brighten_color(look.tile, 18), cover);
      }
    }
    // Two concentric discs 6 apart, centred on the tile's middle column (143 is half of 286), draw
    // the avatar with a rim.
    canvas.fill_disc(x + 143, y + 67.16, 35.04, look.avatar);
    canvas.fill_disc(x + 143, y + 67.16, 29.04, brighten_color(look.avatar, 26));
    canvas.fill_rounded_rect(x + 12, y + 116, 125.84, 18, 6, rgb_hex(0x120D0C));
    // Only the tile at index 0 gets the outline, drawn over the tile's own edge.
    if (i == kSpeaking) canvas.stroke_rounded_ring(x, y, 286, 146, 12, 3, rgb_hex(0x8CD658));
  }
  return canvas;
}

RgbaCanvas draw_shared_shot() {
  // The card sits 28 from every edge (28 + 564 + 28 = 620 and 28 + 344 + 28 = 400). Its top bar
  // uses the card's radius, so the bar's top corners follow the card's.
  RgbaCanvas canvas(620, 400);
  canvas.vertical_gradient(rgb_hex(0x2C2220), rgb_hex(0x1F1716));
  canvas.fill_rounded_rect(28, 28, 564, 344, 16, rgb_hex(0xF8F5F4));
  canvas.fill_rounded_rect(28, 28, 564, 46, 16, rgb_hex(0xE87A5E));
  for (const double x : {50.0, 70.0, 90.0}) canvas.fill_disc(x, 51, 6, rgb_hex(0xFFFFFF));
  constexpr std::array<double, 6> widths{468, 412, 440, 356, 428, 300};
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const double y = 102 + 38.0 * static_cast<double>(i);
    canvas.fill_rounded_rect(52, y, widths[i], 10, 5, rgb_hex(0xE0D8D4));
    if (i % 3 == 0) canvas.fill_rounded_rect(52, y, 90, 10, 5, rgb_hex(0xF0967E));
  }
  return canvas;
}

std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, int width,
                                                    int height) {
  return vesk_ui::encode_rgba_png(rgba, width, height);
}

}  // namespace chat::media
