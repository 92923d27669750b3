/*
 * Paints the hover tooltip as a shadowed card. The text is ellipsized to fit the window, and the
 * card is placed below and right of the pointer. It moves above the pointer when it would cross
 * the bottom margin, then is clamped inside the margins. paint_hover_tooltip draws only while the
 * tooltip host is visible and has a target.
 */
#include "app/draw/tooltip_paint.hpp"

#include <algorithm>
#include <string>

#include <vesk_ui/surface.hpp>

#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"

namespace chat::app {
namespace {

constexpr double kTextSize = 12;
constexpr double kPadX = 8;
constexpr double kPadY = 5;
constexpr double kMargin = 8;  // from the window's edges
constexpr double kBelowPointer = 20;

}  // namespace

void draw_hover_tooltip(Frame& f, const Rect& bounds, std::string_view text,
                        vesk_ui::Point pointer) {
  // The widest text that fits once both margins and both paddings are taken off.
  const double room = bounds.width() - 2 * kMargin - 2 * kPadX;
  const std::string shown = ellipsize(f.text, text, kTextSize, room);
  // An empty result, from empty text or no room, draws nothing.
  if (shown.empty()) return;
  const vesk_ui::TextMetrics size = f.text.measure(shown, kTextSize);
  const double w = size.width + 2 * kPadX;
  const double h = size.height + 2 * kPadY;
  // The card moves left when it would pass the right margin. The max below then keeps the left
  // margin, which wins when the window is narrower than the card.
  double x = std::min(pointer.x + 12, bounds.x1 - kMargin - w);
  double y = pointer.y + kBelowPointer;
  // Above the pointer the card ends 12 above it: a pointer at y 500 with h 27 gives y 461.
  if (y + h > bounds.y1 - kMargin) y = pointer.y - 12 - h;
  x = std::max(x, bounds.x0 + kMargin);
  y = std::max(y, bounds.y0 + kMargin);
  const Rect card{x, y, x + w, y + h};
  const Affine& t = f.ctx.transform;
  vesk_ui::surface::shadow(f.scene, t, card, 6);
  vesk_ui::surface::card(f.scene, t, card, 6, f.theme.popover_bg);
  draw_text(f.scene, f.text, t, shown, f.theme.text_primary, kTextSize, x + kPadX, y + kPadY);
}

void paint_hover_tooltip(Frame& f) {
  const vesk_ui::TooltipHost& host = f.app.tooltip;
  if (!host.visible() || !host.target()) return;
  draw_hover_tooltip(f, f.bounds, *host.target(), f.app.pointer_pos);
}

}  // namespace chat::app
