/*
 * Places floating panels and draws their frame. place_panel puts a panel's top-left at an anchor,
 * pulled in so the panel keeps kPanelMargin inside the bounds where it fits. PanelFrame is scoped:
 * its constructor draws the shadow, pushes a clip to the panel and fills the background, border
 * and outline. Its destructor pops the layer again, so whatever is painted while a PanelFrame
 * lives is clipped to its panel.
 */
#include "app/panes/floating_panel.hpp"

#include <algorithm>

#include <vesk_ui/surface.hpp>

#include "app/draw/draw_shapes.hpp"

namespace chat::app {
namespace {

// The upper bound never falls below the lower one, so clamping cannot fail.
double clamp_into(double value, double low, double high) {
  // When the panel is larger than the bounds, high drops below low and the low edge wins. With
  // bounds 0 to 300 and a 320-wide panel, x becomes the left margin.
  return std::clamp(value, low, std::max(low, high));
}

}  // namespace

// Each axis is clamped on its own, so an anchor near a corner moves the panel both left and up.
Rect place_panel(Point anchor, double width, double height, const Rect& bounds) {
  const double x = clamp_into(anchor.x, bounds.x0 + kPanelMargin, bounds.x1 - width - kPanelMargin);
  const double y =
      clamp_into(anchor.y, bounds.y0 + kPanelMargin, bounds.y1 - height - kPanelMargin);
  return {x, y, x + width, y + height};
}

PanelFrame::PanelFrame(vesk_ui::Scene& scene, const vesk_ui::Affine& t, const vesk_ui::Theme& theme,
                       const Rect& panel)
    : scene_(scene) {
  // The shadow is drawn before the clip is pushed, so it can extend past the panel's edges.
  vesk_ui::surface::shadow(scene, t, panel, kPanelRadius);
  push_clip(scene, t, panel);
  fill_rounded_rect(scene, t, panel, theme.popover_bg, kPanelRadius);
  vesk_ui::surface::panel_border(scene, t, panel, kPanelRadius, theme.popover_bg);
  vesk_ui::surface::edge_outline(scene, t, panel, kPanelRadius);
}

PanelFrame::~PanelFrame() {
  // pop_layer pairs with push_clip in the constructor, so a PanelFrame must be destroyed before
  // any layer pushed outside it is popped.
  scene_.pop_layer();
}

}  // namespace chat::app
