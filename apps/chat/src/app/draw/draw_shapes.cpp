/*
 * Thin wrappers over vesk_ui::Scene that drop degenerate shapes before building a path. Empty
 * rects, and circles whose radius is not positive (NaN included), draw nothing. Both rounded-rect
 * functions pass their radius through clamp_corner_radius.
 */
#include "app/draw/draw_shapes.hpp"

#include <algorithm>
#include <cmath>

namespace chat::app {

using vesk_ui::Path;
using vesk_ui::Stroke;

// Example: a 40×20 rect with radius 14 gives min(14, 20, 10) = 10. A NaN radius first becomes 20,
// then 10. A negative radius ends at 0.
double clamp_corner_radius(const Rect& rect, double radius) {
  if (std::isnan(radius)) radius = rect.width() / 2;
  radius = std::min({radius, rect.width() / 2, rect.height() / 2});
  return std::max(radius, 0.0);
}

void fill_rounded_rect(Scene& scene, const Affine& t, const Rect& rect, Color color,
                       double radius) {
  if (rect.is_empty()) return;
  scene.fill(t, Path::rounded_rect(rect, clamp_corner_radius(rect, radius)), color);
}

void stroke_rounded_rect(Scene& scene, const Affine& t, const Rect& rect, Color color,
                         double radius, double width) {
  if (rect.is_empty()) return;
  scene.stroke(t, Path::rounded_rect(rect, clamp_corner_radius(rect, radius)), Stroke{width},
               color);
}

void fill_rect(Scene& scene, const Affine& t, Color color, const Rect& rect) {
  if (rect.is_empty()) return;
  scene.fill(t, Path::rect(rect), color);
}

void fill_circle(Scene& scene, const Affine& t, Color color, double cx, double cy, double radius) {
  // Written as !(radius > 0) so that a NaN radius is rejected as well as zero and negatives.
  if (!(radius > 0)) return;
  scene.fill(t, Path::circle(cx, cy, radius), color);
}

void stroke_circle(Scene& scene, const Affine& t, Color color, double cx, double cy, double radius,
                   double width) {
  if (!(radius > 0)) return;
  scene.stroke(t, Path::circle(cx, cy, radius), Stroke{width}, color);
}

// Unlike the other shapes it has no emptiness check, so a line with x0 == x1 is still stroked.
void stroke_hline(Scene& scene, const Affine& t, Color color, double x0, double x1, double y) {
  Path line;
  line.move_to(x0, y).line_to(x1, y);
  scene.stroke(t, line, Stroke{1.0}, color);
}

// An opacity-1 layer bounded by `rect` serves as the clip. Each call needs a matching pop_layer,
// or later drawing stays clipped.
void push_clip(Scene& scene, const Affine& t, const Rect& rect) {
  scene.push_layer(t, rect, 1.0f);
}

}  // namespace chat::app
