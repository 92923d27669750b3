#pragma once
// What the three floating panels (emoji picker, edit history, attachment picker) share: where a
// panel sits in the window, and the frame it is painted in.

#include <vesk_ui/geometry.hpp>
#include <vesk_ui/scene.hpp>
#include <vesk_ui/theme.hpp>

namespace chat::app {

using vesk_ui::Point;
using vesk_ui::Rect;

inline constexpr double kPanelRadius = 14;
// The least distance a panel keeps from the window's edges.
inline constexpr double kPanelMargin = 8;

// A panel of `width` x `height` placed at `anchor`, moved inside `bounds` by the margin; in a
// window smaller than the panel it rests at the top-left margin.
Rect place_panel(Point anchor, double width, double height, const Rect& bounds);

// The panel's frame, painted on construction: its shadow, then a clip to the panel that lasts
// until destruction, the fill in the popover colour, its border and edge. The contents are
// painted in between.
class PanelFrame {
 public:
  PanelFrame(vesk_ui::Scene& scene, const vesk_ui::Affine& t, const vesk_ui::Theme& theme,
             const Rect& panel);
  PanelFrame(const PanelFrame&) = delete;
  PanelFrame& operator=(const PanelFrame&) = delete;
  ~PanelFrame();

 private:
  vesk_ui::Scene& scene_;
};

}  // namespace chat::app
