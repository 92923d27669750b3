#pragma once
// Where the call's pieces go: the docked panel around the floating rectangle, the expanded
// stage below its title and above the control bar, and the tiles in it. All in logical pixels.

#include <cstddef>
#include <optional>
#include <vector>

#include "vesk_ui/geometry.hpp"

namespace chat::render_call {

using vesk_ui::Rect;

// The measured metrics of the call dock, in their stored order.
struct CallDockMetrics {
  double control_height = 0;
  double gap = 0;
  double padding = 0;
  double first_inset = 0;
  double title_line = 0;
  double subtitle_line = 0;
  double top_inset = 0;  // the title's offset from the window top
  double small_gap = 0;
  double second_gap = 0;
  bool operator==(const CallDockMetrics&) const = default;
};

// Height of the panel's part below the floating rectangle; grows with the participant list's
// animation progress (clamped to 0..1).
double call_dock_height(float participants_progress);

// The docked panel's chrome around the floating rectangle: its sides and its header.
inline constexpr double kCallChromeSide = 12;
inline constexpr double kCallChromeTop = 40;

// The docked panel: the floating rectangle grown by the chrome at the sides and above, and the
// dock below it.
Rect call_panel_rect(const Rect& floating, double dock_height);

// The expanded stage between the title lines and the control bar whose top is `bar_top`.
Rect call_stage_rect(const Rect& bounds, const CallDockMetrics& metrics, double bar_top);

// The tiles of the stage. Without a featured sharer the tiles fill a grid; with one, the shared
// screen takes the stage above a strip of small tiles.
struct CallTileGrid {
  std::optional<Rect> share_stage;  // set with a featured sharer
  std::vector<Rect> tiles;          // in tile order
};
CallTileGrid call_tile_grid(const Rect& stage, std::size_t tile_count, bool featured);

// The grid's column count for `tile_count` tiles in a stage of this size (1 when none fits).
std::size_t call_grid_columns(double width, double height, std::size_t tile_count);

// The local user's tile: the first tile, or the stage (the share stage) when there is none.
Rect first_tile_rect(const Rect& stage, const CallTileGrid& grid);

}  // namespace chat::render_call
