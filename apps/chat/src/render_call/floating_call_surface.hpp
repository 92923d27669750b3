#pragma once
// The window's side of the floating call surface: the surface's id and request, who paints the
// call panel, the layout it reports, and what the desktop's answers do to the placement and the
// call's three surface flags.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/call_surface.hpp"
#include "vesk_ui/floating_placement.hpp"
#include "vesk_ui/geometry.hpp"

namespace chat::render_call {

using vesk_ui::Rect;

// The local call's surface flags, first to third: the desktop reported the surface up; the
// surface shows the panel; the panel stays a surface even while attached.
using CallSurfaceFlags = std::array<bool, 3>;

// "chat-call:" and the call channel id.
std::string call_surface_id(std::string_view channel_id);

Rect grown(const Rect& r, double by);

// The request for a surface of its own at the floating rectangle; the outer rectangle is the
// call panel grown by 8 when given.
vesk_ui::CallSurfaceRequest call_surface_spec(std::string_view channel_id,
                                              std::string_view application_id, const Rect& floating,
                                              std::optional<Rect> panel);

// Who paints the floating call panel this frame: the window itself (docked) or the call surface.
// While a call is shown collapsed at least one of them does, at every display scale; both do
// for the moment between the hand-out and the desktop's answer.
struct CallPanelPainters {
  bool window = false;
  bool surface = false;
  bool operator==(const CallPanelPainters&) const = default;
};
CallPanelPainters call_panel_painters(bool in_call, bool expanded, bool detached,
                                      const CallSurfaceFlags& flags);

// The surface the window wants while the surface paints the panel, else none.
std::vector<vesk_ui::CallSurfaceLayout> call_surface_layout(const CallPanelPainters& painters,
                                                            std::string_view channel_id,
                                                            const Rect& floating, const Rect& panel,
                                                            const CallSurfaceFlags& flags);

// A desktop answer; only answers for this call's surface act. `attached_area` is the attached
// chrome, or the window bounds when none is set.
void handle_call_surface_event(vesk_ui::FloatingPlacement& placement, CallSurfaceFlags& flags,
                               std::string_view channel_id, const vesk_ui::CallSurfaceEvent& event,
                               const Rect& bounds, const Rect& attached_area);

}  // namespace chat::render_call
