/*
 * Holds decoded images as Cairo ARGB32 surfaces, optionally with a chain of half-size copies, and
 * paints them to cover a rounded rectangle. from_rgba converts straight RGBA bytes to
 * premultiplied pixels, and build_levels fills levels_ by repeated halving. paint_image_cover asks
 * level_for_scale for the smallest copy still large enough at device size, then scales it to fill
 * the rectangle with a centred crop.
 */
#include "vesk_ui/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk_ui {

std::shared_ptr<const Image> Image::from_rgba(std::span<const std::uint8_t> rgba, int width,
                                              int height, int stride, bool mipmaps) {
  // The last row needs only width * 4 bytes, not a whole stride. Example: width 3, height 2,
  // stride 16 needs 16 + 12 = 28 bytes.
  if (width <= 0 || height <= 0 || stride < width * 4 ||
      rgba.size() < static_cast<std::size_t>(stride) * (height - 1) + width * 4u) {
    return nullptr;
  }
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Cairo needs a flush before its pixels are written directly, and mark_dirty afterwards.
  cairo_surface_flush(surface.get());
  unsigned char* out = cairo_image_surface_get_data(surface.get());
  int out_stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(y) * stride;
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * out_stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2], a = src[4 * x + 3];
      // Premultiply with rounding: (c * a + 127) / 255.
      auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      // ARGB32 is one native-endian 32-bit word per pixel, so writing whole words gives the right
      // byte order. Example: r = 255, a = 128 gives (32640 + 127) / 255 = 128.
      dst[x] = (a << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  auto image = std::make_shared<Image>(Key{}, std::move(surface), width, height);
  if (mipmaps) image->build_levels();
  return image;
}

namespace {

// Half-size copy by averaging 2 x 2 blocks of premultiplied pixels (an odd last row or column
// is dropped).
CairoSurfacePtr halve(cairo_surface_t* src, int w, int h) {
  int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
  CairoSurfacePtr dst(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, hw, hh));
  if (cairo_surface_status(dst.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(dst.get());
  const unsigned char* in = cairo_image_surface_get_data(src);
  int in_stride = cairo_image_surface_get_stride(src);
  unsigned char* out = cairo_image_surface_get_data(dst.get());
  int out_stride = cairo_image_surface_get_stride(dst.get());
  for (int y = 0; y < hh; ++y) {
    const auto* r0 =
        reinterpret_cast<const std::uint32_t*>(in + static_cast<std::ptrdiff_t>(2 * y) * in_stride);
    const auto* r1 = reinterpret_cast<const std::uint32_t*>(
        in + static_cast<std::ptrdiff_t>(std::min(2 * y + 1, h - 1)) * in_stride);
    auto* o = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * out_stride);
    for (int x = 0; x < hw; ++x) {
      int x0 = 2 * x, x1 = std::min(2 * x + 1, w - 1);
      std::uint32_t p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
      std::uint32_t v = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // Starting at 2 rounds the average of four to the nearest value, one byte lane at a time.
        // Clamping x1 and the second row keeps a one-pixel-wide or one-pixel-tall source in
        // bounds.
        std::uint32_t sum = 2;
        for (std::uint32_t q : p) sum += (q >> shift) & 0xff;
        v |= (sum / 4) << shift;
      }
      o[x] = v;
    }
  }
  cairo_surface_mark_dirty(dst.get());
  return dst;
}

}  // namespace

// Halves until the longer side is at most 64 or the shorter side is below 2. Example: 300 x 200
// gives 150 x 100, 75 x 50 and 37 x 25.
void Image::build_levels() {
  constexpr int kSmallest = 64;
  cairo_surface_t* src = surface_.get();
  int w = width_, h = height_;
  while (std::max(w, h) > kSmallest && std::min(w, h) >= 2) {
    CairoSurfacePtr half = halve(src, w, h);
    if (!half) break;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    src = half.get();
    levels_.push_back(std::make_shared<const Image>(Key{}, std::move(half), w, h));
  }
}

// Walks from the largest copy down and stops at the first one smaller than the wanted size.
// Example: width 1000 with copies 500, 250 and 125 at scale 0.3 needs 300, so the 500 copy is
// used.
const Image& Image::level_for_scale(double scale) const {
  const Image* best = this;
  for (const auto& level : levels_) {
    if (level->width_ < width_ * scale || level->height_ < height_ * scale) break;
    best = level.get();
  }
  return *best;
}

std::shared_ptr<const Image> Image::from_surface(CairoSurfacePtr surface, bool mipmaps) {
  if (!surface || cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE) {
    return nullptr;
  }
  int w = cairo_image_surface_get_width(surface.get());
  int h = cairo_image_surface_get_height(surface.get());
  if (w <= 0 || h <= 0) return nullptr;
  auto image = std::make_shared<Image>(Key{}, std::move(surface), w, h);
  if (mipmaps) image->build_levels();
  return image;
}

void paint_image_cover(Scene& scene, const Affine& t, const Image& image, const Rect& rect,
                       double radius) {
  if (rect.is_empty()) return;
  double w = rect.width(), h = rect.height();
  // A NaN radius means fully rounded ends, and any radius is clamped to half the shorter side.
  double r = std::clamp(std::isnan(radius) ? w / 2 : radius, 0.0, std::min(w, h) / 2);
  // Device pixels per image pixel decide which stored copy to read from.
  double device = std::sqrt(std::abs(t.xx * t.yy - t.xy * t.yx));
  // Example: an 800 x 600 image with mipmaps in a 200 x 100 rect at device scale 1 gives cover
  // 0.25. That picks the 200 x 150 copy, draws it at scale 1, and shifts it up 25 to centre the
  // crop.
  double cover = std::max(w / image.width(), h / image.height());
  const Image& source = image.level_for_scale(cover * device);
  double scale = std::max(w / source.width(), h / source.height());
  double dx = rect.x0 + (w - source.width() * scale) / 2;
  double dy = rect.y0 + (h - source.height() * scale) / 2;
  Affine place{scale, 0, 0, scale, dx, dy};
  // From a stored copy at most twice the size drawn, bilinear sampling reads every source pixel.
  const Scene::Sampling sampling =
      scale * device >= 0.5 ? Scene::Sampling::Bilinear : Scene::Sampling::Good;
  scene.draw_image(t, source, place, Path::rounded_rect(rect, r), 1.0f, sampling);
}

}  // namespace vesk_ui
