/*
 * Renders a widget offscreen into a fixed-size image. A ShotFrame holds its own scene, document
 * and frame cycle. A shot runs sync, layout and draw, optionally adds draw_floating_surfaces, and
 * then write_png saves the scene. Each side of the size is clamped first, and the height is then
 * cut to a pixel budget. Drawing uses scale 1.0.
 */
#include "vesk_ui/shot_frame.hpp"

#include <algorithm>
#include <chrono>

#include "vesk_ui/call_surface.hpp"

namespace vesk_ui {
namespace {

std::uint32_t clamp_side(std::uint32_t side) {
  return std::clamp<std::uint32_t>(side, kMinShotSide, kMaxShotSide);
}

}  // namespace

bool shot_size_allowed(ShotSize size) {
  // A size is allowed exactly when clamping leaves it unchanged.
  return allowed_shot_size(size) == size;
}

ShotSize allowed_shot_size(ShotSize size) {
  ShotSize out{clamp_side(size.width), clamp_side(size.height)};
  // The quotient counts the rows that fit the pixel budget at the clamped width, and the height is
  // cut down to that count.
  const std::uint64_t most_rows = kMaxShotPixels / out.width;
  if (out.height > most_rows) out.height = static_cast<std::uint32_t>(most_rows);
  return out;
}

Theme shot_theme(const ShotThemeInputs& inputs) {
  return inputs.kind == ThemeKind::Light ? Theme::light() : Theme::dark();
}

ShotFrame::ShotFrame(Theme theme, ShotSize size)
    : theme_(std::move(theme)),
      size_(allowed_shot_size(size)),
      scene_(static_cast<int>(size_.width), static_cast<int>(size_.height)) {}

void ShotFrame::sync(Widget& widget) {
  cycle_.sync(widget, document_);
}

std::optional<LayoutError> ShotFrame::layout(Widget& widget) {
  return cycle_.layout(widget,
                       {static_cast<double>(size_.width), static_cast<double>(size_.height)});
}

void ShotFrame::draw(Widget& widget) {
  DrawCtx ctx{Affine::identity(), 1.0, std::chrono::steady_clock::now()};
  cycle_.draw(widget, scene_, text_, theme_, ctx, presence_, permissions_);
  cycle_.finish(widget);
}

void ShotFrame::draw_floating_surfaces(Widget& widget) {
  CallSurface* surface = widget.as_call_surface_mut();
  // Only a call surface whose layout has some surfaces gets painted here.
  if (!surface || surface->call_surface_layout().empty()) return;
  // The window lies at the image's origin, so window coordinates are desktop ones.
  DrawCtx ctx{Affine::identity(), 1.0, std::chrono::steady_clock::now()};
  CallSurfacePainter painter{scene_, text_, theme_, ctx};
  SurfaceHits hits;
  surface->paint_call_surface(painter, hits);
}

std::optional<std::string> ShotFrame::write_png(const std::string& path) {
  if (!scene_.write_png(path)) return "cannot write the image to " + path;
  return std::nullopt;
}

}  // namespace vesk_ui
