#pragma once
// The keyboard focus ring: the frame's focusable controls, derived from its hit regions, and
// the ring around the focused one.

#include <span>
#include <string>
#include <vector>

#include "app/draw/frame.hpp"

namespace chat::app {

// A region that stands for an element of its own, one with an accessible label: a row, button,
// chip or text input under its stable id.
struct FocusControl {
  std::string id;
  HitTarget target;
  Rect rect;
};

// Every region with an accessible label, in hit-list order; message menus, the call's drag handle
// and dismiss areas are parts of other things and have none.
std::vector<FocusControl> collect_focus_controls(const ChatApp& app,
                                                 std::span<const HitRegion> regions);
// The first control of each id.
std::vector<FocusControl> dedupe_focus_controls(std::vector<FocusControl> controls);

// Frame step: a ring around the focused control; a focus that names no control of this frame
// is dropped.
void paint_focus_ring(Frame& f);

}  // namespace chat::app
