/*
 * NoticeBand shows a list of text lines as a band across the top of a window, filled with the
 * theme's danger colour. height measures the wrapped lines plus padding, and draw fills the band
 * and paints each line from the top down. set_lines reports whether anything changed.
 */
#include "vesk_ui/notice_band.hpp"

#include <algorithm>

#include "vesk_ui/path.hpp"

namespace vesk_ui {
namespace {

constexpr double kTextSize = 13;
constexpr int kTextWeight = 1;  // medium
constexpr double kPadX = 12;
constexpr double kPadY = 7;
constexpr double kLineGap = 3;

// Wraps at the window width minus side padding, never below 40: a width of 60 wraps at 40.
double wrap_width(double width) {
  return std::max(width - 2 * kPadX, 40.0);
}

}  // namespace

bool NoticeBand::set_lines(std::vector<std::string> lines) {
  // Returns false for identical lines so the caller can skip work.
  if (lines == lines_) return false;
  lines_ = std::move(lines);
  return true;
}

double NoticeBand::height(TextRenderer& text, double width) {
  if (lines_.empty()) return 0;
  double height = 2 * kPadY - kLineGap;
  for (const std::string& line : lines_) {
    height += text.measure(line, kTextSize, kTextWeight, wrap_width(width)).height + kLineGap;
  }
  return height;
}

void NoticeBand::draw(Scene& scene, const Rect& window, TextRenderer& text, const Theme& theme,
                      const DrawCtx& ctx) {
  if (lines_.empty()) return;
  const double width = window.width();
  // The band spans the window's width from its top edge, with the height recomputed from the
  // current lines.
  const Rect band{window.x0, window.y0, window.x1, window.y0 + height(text, width)};
  scene.fill(ctx.transform, Path::rect(band), theme.danger);
  // The text colour is the theme's on_surface colour for the danger fill.
  const Color ink = theme.on_surface(theme.danger);
  double y = band.y0 + kPadY;
  for (const std::string& line : lines_) {
    auto layout = text.shape(line, kTextSize, kTextWeight, wrap_width(width));
    text.draw(scene, ctx.transform, *layout, {band.x0 + kPadX, y}, ink);
    y += layout->height() + kLineGap;
  }
}

}  // namespace vesk_ui
