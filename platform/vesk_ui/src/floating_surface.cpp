/*
 * Converts between integer desktop rectangles and panel rectangles measured from a desktop origin.
 * Coordinates beyond kMaxCoordinate and sizes outside 1..kMaxExtent are rejected either way.
 */
#include "vesk_ui/floating_surface.hpp"

#include <cmath>
#include <cstdlib>

namespace vesk_ui::floating_surface {
namespace {

bool extent_ok(std::int64_t v) {
  return v >= 1 && v <= kMaxExtent;
}
bool coordinate_ok(std::int64_t v) {
  return std::llabs(v) <= kMaxCoordinate;
}

}  // namespace

std::optional<Rect> protocol_rect(const DesktopRect& d, DesktopPoint origin) {
  if (!extent_ok(d.width) || !extent_ok(d.height)) return std::nullopt;
  if (!coordinate_ok(d.x) || !coordinate_ok(d.y)) return std::nullopt;
  if (!coordinate_ok(origin.x) || !coordinate_ok(origin.y)) return std::nullopt;
  double x0 = static_cast<double>(d.x) - origin.x;
  double y0 = static_cast<double>(d.y) - origin.y;
  return Rect{x0, y0, x0 + d.width, y0 + d.height};
}

std::optional<DesktopRect> desktop_rect(const Rect& r, DesktopPoint origin) {
  if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) ||
      !std::isfinite(r.y1)) {
    return std::nullopt;
  }
  // The range checks run on the rounded doubles before any int32 cast, and the negated comparisons
  // also turn away NaN. Example: x0 = 10.4 with origin.x = 100 gives 110, and a width of 99.6
  // gives 100.
  double x = std::round(r.x0 + origin.x);
  double y = std::round(r.y0 + origin.y);
  double w = std::round(r.width());
  double h = std::round(r.height());
  if (!(std::abs(x) <= kMaxCoordinate) || !(std::abs(y) <= kMaxCoordinate)) return std::nullopt;
  if (!(w >= 1 && w <= kMaxExtent) || !(h >= 1 && h <= kMaxExtent)) return std::nullopt;
  return DesktopRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                     static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

}  // namespace vesk_ui::floating_surface
