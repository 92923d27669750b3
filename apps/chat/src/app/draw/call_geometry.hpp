#pragma once
// Where the call lies in the window: its tiles and featured sharer, the expanded stage with its
// control bar, and the floating call rectangle with the docked panel around it. Read by drawing,
// by input and by the call surface, so every one of them sees the same places.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/chat_app.hpp"
#include "render_call/call_stage_geometry.hpp"
#include "render_call/call_tiles.hpp"
#include "render_call/floating_call_surface.hpp"

namespace chat::app {

// The participants the window caches for the call's channel; empty when it has none.
std::span<const doc::CallParticipant> cached_call_participants(const ChatApp& app);
// The local user first, then every other cached participant.
std::vector<render_call::CallTile> call_tiles(const ChatApp& app);
// Whose screen the stage features: the local user while sharing, else the first sharer.
std::optional<std::string> call_tile_keys(const ChatApp& app);

// A button of the expanded control bar.
struct CallControl {
  std::string label;
  bool active = false;
  bool enabled = true;
  bool dangerous = false;
  HitTarget target;
  Rect rect;
};
struct CallControls {
  Rect bar;
  std::vector<CallControl> buttons;
};
// Lays the expanded control bar out from the dock's measured labels; the stage paints it.
CallControls draw_call_controls(const ChatApp& app);

// The expanded stage: its control bar, the area between title and bar, and the tiles in it.
struct CallStageLayout {
  CallControls controls;
  Rect stage;
  render_call::CallTileGrid grid;
  Rect first_tile;  // the local user's
};
CallStageLayout call_stage_layout(const ChatApp& app, std::size_t tile_count, bool featured);

// The chrome the floating call is placed in: the window's attached chrome, the window itself
// while none is set.
Rect chrome_or_bounds_rect(const ChatApp& app);
// The floating call rectangle: the local tile of the stage while expanded, else where the
// placement puts it in the attached chrome (the window when none is set).
Rect floating_call_rect(const ChatApp& app);
// The docked panel's part below the floating rectangle, as the participant list stands now.
double current_call_dock_height(const ChatApp& app);
// The docked panel around the floating rectangle.
Rect current_call_panel_rect(const ChatApp& app);
// Gives the placement the docked panel's chrome, its dock as the participant list stands now.
void attach_call_chrome(ChatApp& app);
// Who paints the floating call panel this frame, the window or the call surface.
render_call::CallPanelPainters call_panel_painters(const ChatApp& app);

}  // namespace chat::app
