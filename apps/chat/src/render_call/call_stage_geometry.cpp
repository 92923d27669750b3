/*
 * Computes where each part of the call goes, in logical pixels: the dock's height from the
 * participant list's progress, the docked panel around the floating rectangle, the expanded stage
 * between the title lines and the control bar, and the tiles inside that stage. call_tile_grid
 * picks one of two layouts. One is an even grid whose column count call_grid_columns chooses by
 * scoring every candidate. The other is a featured layout: a share stage above a strip of small
 * tiles. first_tile_rect reads either layout to place the local user's tile.
 */
#include "render_call/call_stage_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chat::render_call {
namespace {

// Aspect ratios outside this range cost score: very wide or very tall cells show faces badly.
constexpr double kWidestAspect = 2.4;
constexpr double kTallestAspect = 0.85;
// kStripGap spaces the featured strip's tiles apart; kStageGap separates the stage from the
// control bar and from the strip.
constexpr double kStripGap = 12;
constexpr double kStageGap = 14;

}  // namespace

double call_dock_height(float participants_progress) {
  // The progress is clamped, so the height stays within 116..156; for example, 0.5 gives 136.
  double p = std::clamp(static_cast<double>(participants_progress), 0.0, 1.0);
  return 116 + 40 * p;
}

Rect call_panel_rect(const Rect& floating, double dock_height) {
  return {floating.x0 - kCallChromeSide, floating.y0 - kCallChromeTop, floating.x1 + kCallChromeSide,
          floating.y1 + dock_height};
}

Rect call_stage_rect(const Rect& bounds, const CallDockMetrics& m, double bar_top) {
  // The side margin is 5% of the width, kept within 16..40: a 600 px window gets 30, a 200 px one
  // 16, a 1000 px one 40.
  double margin = std::clamp(0.05 * bounds.width(), 16.0, 40.0);
  double top =
      bounds.y0 + m.top_inset + m.title_line + m.small_gap + m.subtitle_line + m.second_gap;
  // The bottom never rises above top + 1, so a bar that reaches into the title lines still leaves
  // a 1 px stage rather than an inverted one.
  return {bounds.x0 + margin, top, bounds.x1 - margin, std::max(bar_top - kStageGap, top + 1)};
}

std::size_t call_grid_columns(double width, double height, std::size_t n) {
  double gap = std::clamp(0.05 * std::min(width, height), 6.0, 16.0);
  double best = std::numeric_limits<double>::lowest();
  std::size_t columns = 1;
  // Every column count from 1 to n is tried, with rows by ceiling division. Example: 800x400 with
  // 4 tiles has gap 16. 1 column scores 37.2, 2 columns (392x192) score 307.2, 3 score 256 and 4
  // score about 104, so the result is 2.
  for (std::size_t c = 1; c <= n; ++c) {
    std::size_t rows = (n + c - 1) / c;
    double w = (width - static_cast<double>(c - 1) * gap) / static_cast<double>(c);
    double h = (height - static_cast<double>(rows - 1) * gap) / static_cast<double>(rows);
    // Counts whose gaps leave no positive width or height are skipped (a NaN fails too); if every
    // count is skipped, columns stays 1.
    if (!(w > 0) || !(h > 0)) continue;
    double aspect = w / h;
    double penalty = aspect > kWidestAspect    ? kWidestAspect / aspect
                     : aspect < kTallestAspect ? aspect / kTallestAspect
                                               : 1.0;
    // Width counts only up to 1.6 times the height, so wider cells stop gaining. The penalty
    // scales cells outside the aspect range down, e.g. aspect 3 gives 2.4 / 3 = 0.8.
    double score = penalty * std::min(w, 1.6 * h);
    // The comparison is strict, so on a tie the fewer columns win.
    if (score > best) {
      best = score;
      columns = c;
    }
  }
  return columns;
}

namespace {

std::vector<Rect> grid_tiles(const Rect& area, std::size_t n) {
  double width = area.width();
  double height = area.height();
  // Too small an area yields no tiles, and first_tile_rect then falls back to the stage.
  if (width <= 1 || height <= 1) return {};
  double gap = std::clamp(0.05 * std::min(width, height), 6.0, 16.0);
  std::size_t c = call_grid_columns(width, height, n);
  std::size_t rows = (n + c - 1) / c;
  double w = (width - static_cast<double>(c - 1) * gap) / static_cast<double>(c);
  double h = (height - static_cast<double>(rows - 1) * gap) / static_cast<double>(rows);
  std::vector<Rect> tiles;
  tiles.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t row = i / c;
    std::size_t column = i % c;
    // The last row may hold fewer tiles and is centred on its own width: with 5 tiles in 3
    // columns, the second row has 2.
    std::size_t in_row = std::min(c, n - row * c);
    double row_width = static_cast<double>(in_row) * w + static_cast<double>(in_row - 1) * gap;
    double x = area.x0 + (width - row_width) / 2 + static_cast<double>(column) * (w + gap);
    double y = area.y0 + static_cast<double>(row) * (h + gap);
    tiles.push_back({x, y, x + w, y + h});
  }
  return tiles;
}

CallTileGrid featured_grid(const Rect& area, std::size_t n) {
  double width = area.width();
  double height = area.height();
  // The strip is 24% of the height, kept within 88..190 but never above 40% of the height: a 300
  // px area gets 88, a 200 px area 80.
  double strip = std::min(std::clamp(0.24 * height, 88.0, 190.0), 0.4 * height);
  Rect stage{area.x0, area.y0, area.x1, std::max(area.y1 - strip - kStageGap, area.y0 + 1)};
  CallTileGrid grid{stage, {}};
  double strip_top = stage.y1 + kStageGap;
  double strip_height = area.y1 - strip_top;
  if (width <= 1 || strip_height <= 1) return grid;
  double count = static_cast<double>(n);
  // Each strip tile's width is an equal share, capped at 1.5 times the strip height. With width
  // 1000, strip 100 and 3 tiles, the share 325.3 becomes 150, and the 474 px row starts 263 px in.
  double w = std::clamp((width - kStripGap * (count - 1)) / count, 1.0, 1.5 * strip_height);
  double row_width = count * w + (count - 1) * kStripGap;
  double x = area.x0 + (width - row_width) / 2;
  grid.tiles.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    double x0 = x + static_cast<double>(i) * (w + kStripGap);
    grid.tiles.push_back({x0, strip_top, x0 + w, strip_top + strip_height});
  }
  return grid;
}

}  // namespace

CallTileGrid call_tile_grid(const Rect& stage, std::size_t tile_count, bool featured) {
  // Zero tiles count as one, so the local user always has a slot.
  std::size_t n = std::max<std::size_t>(tile_count, 1);
  if (featured) return featured_grid(stage, n);
  return {std::nullopt, grid_tiles(stage, n)};
}

Rect first_tile_rect(const Rect& stage, const CallTileGrid& grid) {
  if (!grid.tiles.empty()) return grid.tiles.front();
  return grid.share_stage.value_or(stage);
}

}  // namespace chat::render_call
