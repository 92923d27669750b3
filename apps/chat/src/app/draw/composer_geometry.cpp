#include "app/draw/composer_geometry.hpp"

#include <algorithm>

#include <text_bytes/utf8.hpp>

#include "app/draw/window_layout.hpp"

namespace chat::app {
namespace {

// A draft's start this long is measured first: it stays the same while the person types further
// on, and once it is as tall as the composer grows, the rest of the draft cannot change the
// composer's height (a start of a text never wraps into more lines than the whole).
constexpr std::size_t kHeightProbeBytes = 4096;

// The height the composer's text takes, or at least `enough` where it takes more.
double draft_height(vesk_ui::TextRenderer& text, std::string_view draft, double wrap,
                    double enough) {
  if (draft.size() > kHeightProbeBytes) {
    const double start =
        text.measure(text_bytes::utf8_prefix(draft, kHeightProbeBytes), 15, 0, wrap).height;
    if (start >= enough) return start;
  }
  return text.measure(draft, 15, 0, wrap).height;
}

}  // namespace

Rect composer_rect(const ChatApp& app, vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) {
  const double s = theme.theme_scale;
  const double left = content_left(app), right = content_right(app);
  const double min_h = 76 * s, max_h = 200 * s, first_line = 19 * s;
  const double t = draft_height(text, app.composer.text(), std::max(right - left - 48, 40.0),
                                max_h - min_h + first_line);
  const double h = std::clamp(min_h + std::max(t - first_line, 0.0), min_h, max_h);
  return {left + 14, app.bounds.y1 - h - 12, right - 14, app.bounds.y1 - 12};
}

}  // namespace chat::app
