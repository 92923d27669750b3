#include "vesk_ui/video_player.hpp"

#include <algorithm>

#include "vesk_ui/path.hpp"

namespace vesk_ui {

std::shared_ptr<const Image> image_from_video_picture(
    const vesk_callstream::VideoPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() < vesk_callstream::rgba_size(picture.width, picture.height)) {
    return nullptr;
  }
  CairoSurfacePtr surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  // Decoded video is opaque, so its straight colours are already premultiplied.
  vesk_callstream::copy_picture_as_bgra(picture, cairo_image_surface_get_data(surface.get()),
                                        cairo_image_surface_get_stride(surface.get()));
  cairo_surface_mark_dirty(surface.get());
  // Pictures are painted at many sizes (a call's small tiles, its stage) every frame: their
  // smaller copies are made once here, so no frame filters the whole picture down.
  return Image::from_surface(std::move(surface), true);
}

void VideoPlayer::feed(std::span<const std::uint8_t> access_unit) {
  auto decoded = decoder_.decode(access_unit);
  if (!decoded.ok() || !decoded.value()) return;
  if (auto image = image_from_video_picture(*decoded.value())) picture_ = std::move(image);
}

void VideoPlayer::clear() {
  picture_.reset();
  decoder_ = vesk_callstream::H264Decoder();
}

void VideoPlayer::draw(Scene& scene, const Rect& bounds, TextRenderer&, const Theme&,
                       DrawCtx& ctx) {
  if (!picture_ || bounds.is_empty()) return;
  const Image& image = *picture_;
  const double scale = std::min(bounds.width() / image.width(), bounds.height() / image.height());
  const double w = image.width() * scale, h = image.height() * scale;
  const double x0 = bounds.x0 + (bounds.width() - w) / 2;
  const double y0 = bounds.y0 + (bounds.height() - h) / 2;
  const Affine place{scale, 0, 0, scale, x0, y0};
  scene.draw_image(ctx.transform, image, place, Path::rect({x0, y0, x0 + w, y0 + h}));
}

}  // namespace vesk_ui
