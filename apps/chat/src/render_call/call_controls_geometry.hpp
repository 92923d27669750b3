#pragma once
// The call's buttons: the control bar of the expanded stage and the button row of the floating
// panel, laid out from measured label widths; and the panel's participant line.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render_call/call_stage_geometry.hpp"

namespace chat::render_call {

// A button's width from its label: the width the dock measured, else 8 px per character
// plus 26.
double call_control_width(std::string_view label, std::optional<double> measured);

// The expanded control bar: buttons of the given widths in rows no wider than the window
// allows, the bar centred above the window's bottom. Button rectangles in the given order.
struct CallControlsLayout {
  Rect bar;
  std::vector<Rect> buttons;
  std::size_t rows = 0;
};
CallControlsLayout call_controls_layout(const Rect& bounds, const CallDockMetrics& metrics,
                                        std::span<const double> widths);

// The floating panel's buttons.
enum class PanelButton { Microphone, Deafen, Expand, Leave };
struct PanelButtonLayout {
  PanelButton button;
  std::string label;
  std::string icon;
  bool active = false;     // the microphone while muted, deafen while deafened
  bool dangerous = false;  // leave
  bool shows_label = false;
  Rect rect;
};
std::vector<PanelButtonLayout> call_panel_buttons(const Rect& panel, bool muted, bool deafened,
                                                  double gap);

// "▾ 3 in call · peer-to-peer": the arrow shows the list open only while it fits (fewer than 13
// tiles); the path is direct while fewer than 4 participants are cached.
std::string participant_line_text(std::size_t tiles, bool participants_expanded,
                                  std::size_t cached_participants);

}  // namespace chat::render_call
