/*
 * Draws the window's status line as a small pill just above a composer bar, in the theme's danger
 * colour. It draws only for the composer now in use: the thread composer when
 * thread_composer_in_use says so, else the main one. It also draws only while tells_of_draft_bound
 * accepts the status line. The text is cut to fit the bar, and the pill is sized to the measured
 * text and sits kGap above the bar's top-left corner.
 */
#include "app/draw/composer_status.hpp"

#include <algorithm>

#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/input/draft_bound.hpp"

namespace chat::app {
namespace {

constexpr double kTextSize = 12;
constexpr double kPadX = 10;
constexpr double kPadY = 5;
constexpr double kGap = 6;  // between the line and the bar

}  // namespace

void draw_composer_status(const ChatApp& app, TextEntry composer, vesk_ui::Scene& scene,
                          vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                          const vesk_ui::DrawCtx& ctx, const vesk_ui::Rect& bar) {
  const TextEntry in_use =
      thread_composer_in_use(app) ? TextEntry::ThreadComposer : TextEntry::Composer;
  if (composer != in_use || !tells_of_draft_bound(app.status_line)) return;
  // The line may span the bar's width less both horizontal paddings and 16 more, so a 300-wide bar
  // allows 264. The value is clamped at 0, and ellipsize returns empty text for a narrow bar.
  const std::string line =
      ellipsize(text, *app.status_line, kTextSize, std::max(bar.width() - 2 * kPadX - 16, 0.0));
  const vesk_ui::TextMetrics size = text.measure(line, kTextSize);
  // The pill starts 8 in from the bar's left edge. With a 14-high line its top is bar.y0 - 6 - 14
  // - 10, which is 30 above the bar, and its bottom is 6 above the bar.
  const vesk_ui::Rect pill{bar.x0 + 8, bar.y0 - kGap - size.height - 2 * kPadY,
                           bar.x0 + 8 + size.width + 2 * kPadX, bar.y0 - kGap};
  fill_rounded_rect(scene, ctx.transform, pill, theme.popover_bg, 8);
  stroke_rounded_rect(scene, ctx.transform, pill, theme.danger, 8, 1);
  draw_text(scene, text, ctx.transform, line, theme.danger, kTextSize, pill.x0 + kPadX,
            pill.y0 + kPadY);
}

}  // namespace chat::app
