/*
 * Text helpers over vesk_ui::TextRenderer: painting at a top-left point or centred, cutting text
 * to a width with an ellipsis, and two small layout sums for list rows and avatar groups. The
 * painting functions shape the text once and draw that layout. draw_text is paint_text_weighted
 * with no weight.
 */
#include "app/draw/draw_text.hpp"

#include <algorithm>
#include <vector>

namespace chat::app {

namespace {

constexpr std::string_view kEllipsis = "…";

}  // namespace

double paint_text_weighted(vesk_ui::Scene& scene, vesk_ui::TextRenderer& renderer,
                           const vesk_ui::Affine& t, std::string_view text, vesk_ui::Color color,
                           double size, double x, double y, std::optional<int> weight,
                           TextFlags flags) {
  if (text.empty()) return 0;
  // A missing weight is passed to shape as 0.
  auto layout = renderer.shape(text, size, weight.value_or(0), flags.wrap_width);
  renderer.draw(scene, t, *layout, {x, y}, color);
  return layout->width();
}

double draw_text(vesk_ui::Scene& scene, vesk_ui::TextRenderer& renderer, const vesk_ui::Affine& t,
                 std::string_view text, vesk_ui::Color color, double size, double x, double y,
                 TextFlags flags) {
  return paint_text_weighted(scene, renderer, t, text, color, size, x, y, std::nullopt, flags);
}

void paint_text_centred(vesk_ui::Scene& scene, vesk_ui::TextRenderer& renderer,
                        const vesk_ui::Affine& t, std::string_view text, vesk_ui::Color color,
                        double size, double cx, double cy) {
  if (text.empty()) return;
  auto layout = renderer.shape(text, size);
  renderer.draw(scene, t, *layout, {cx - layout->width() / 2, cy - layout->height() / 2}, color);
}

std::string ellipsize(vesk_ui::TextRenderer& renderer, std::string_view text, double size,
                      double max_width) {
  // The check also treats a NaN width as no room.
  if (!(max_width > 0)) return {};
  auto whole = renderer.shape(text, size);
  if (whole->width() <= max_width) return std::string(text);

  // Prefix ends at whole characters (clusters kept together), shortest first.
  std::vector<std::size_t> ends;
  // Prefix ends come from the layout's cursor stops, so no cut splits a character cluster. The
  // loop stops short of text.size(), so the whole text, already known not to fit, is never a
  // candidate.
  for (std::size_t i = whole->next_cursor(0); i < text.size(); i = whole->next_cursor(i)) {
    ends.push_back(i);
  }
  auto fits = [&](std::size_t end) {
    std::string candidate(text.substr(0, end));
    candidate += kEllipsis;
    return renderer.measure(candidate, size).width <= max_width;
  };
  // A longer prefix never measures narrower, so the fitting prefixes are a leading run.
  auto first_too_long = std::partition_point(ends.begin(), ends.end(), fits);
  // When even the first one-character prefix with "…" is too wide, or there are no ends at all,
  // only the ellipsis is returned.
  if (first_too_long == ends.begin()) return std::string(kEllipsis);
  std::string out(text.substr(0, *(first_too_long - 1)));
  out += kEllipsis;
  return out;
}

double row_height(vesk_ui::TextRenderer& renderer, const vesk_ui::Theme& theme) {
  // With a 16-high line and spacing_small 4 the row is 24. A 12-high line would give 20, which is
  // raised to the 22 floor.
  double line = renderer.line_height(12.0 * theme.theme_scale);
  return std::max(22.0, line + 2.0 * theme.spacing_small);
}

// Example: rect y 0–100, a=10, b=14, c=0, d=4 gives top 4, room 92 and group 38. Then y = 4 + 27 =
// 31, the avatar centre is 41 and the label top is 55. When the group is taller than the room, y
// stays at top.
GroupPlacement centered_group_y(const vesk_ui::Rect& rect, double a, double b, double c, double d) {
  double top = rect.y0 + d;
  double room = (rect.y1 - d) - top;
  double group = 2 * a + d + b + c;
  double y = std::max(top, top + (room - group) / 2);
  return {y + a, y + 2 * a + d};
}

}  // namespace chat::app
