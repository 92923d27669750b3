/*
 * Checks the call view's layout functions against worked numbers: the grid's column choice and
 * tile rectangles, the stage left between the window sides and the control bar, a featured
 * sharer's stage above a strip of tiles, the wrapping control bar, the collapsed panel's buttons
 * and dock height, and the participant line. Every case is built from the same fixed metrics and
 * estimated button widths. Rectangles are compared edge by edge within a tolerance. stage_of
 * chains call_controls_layout into call_stage_rect, so the stage expectations depend on where the
 * bar lands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_call/call_controls_geometry.hpp"
#include "render_call/call_stage_geometry.hpp"

namespace chat::render_call {
namespace {

// The metrics a theme with spacing 8, padding 12, small spacing 4 and stage inset 24 gives.
const CallDockMetrics kMetrics{32, 8, 12, 24, 25, 15, 24, 4, 8};
// Unmeasured labels: 8 px a character plus 26.
const std::vector<double> kBarWidths = {
    call_control_width("Mute", std::nullopt), call_control_width("Deafen", std::nullopt),
    call_control_width("Audio only", std::nullopt), call_control_width("Collapse", std::nullopt),
    call_control_width("Leave", std::nullopt)};

// All four edges are compared within 1e-6 rather than exactly, because widths such as (1000 - 32)
// / 3 are not exact in floating point. The label names the case in any failure message.
void expect_rect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x0, want.x0, 1e-6) << what;
  EXPECT_NEAR(got.y0, want.y0, 1e-6) << what;
  EXPECT_NEAR(got.x1, want.x1, 1e-6) << what;
  EXPECT_NEAR(got.y1, want.y1, 1e-6) << what;
}

// The stage depends on where the control bar sits. So the bar is laid out first, with the shared
// metrics and widths, and its top edge is passed on as the stage's lower limit.
Rect stage_of(double width, double height) {
  Rect bounds{0, 0, width, height};
  CallControlsLayout bar = call_controls_layout(bounds, kMetrics, kBarWidths);
  return call_stage_rect(bounds, kMetrics, bar.bar.y0);
}

TEST(CallGeometry, TheGridPicksTheBestScoringColumnCount) {
  // The worked examples: two tiles in 1000 x 600 take two columns (score 475 against 328),
  // five take three.
  EXPECT_EQ(call_grid_columns(1000, 600, 2), 2u);
  EXPECT_EQ(call_grid_columns(1000, 600, 5), 3u);
  // Ties keep the smaller count; nothing fitting gives one column.
  EXPECT_EQ(call_grid_columns(1000, 600, 1), 1u);
  EXPECT_EQ(call_grid_columns(10, 10, 16), 1u);

  CallTileGrid five = call_tile_grid({0, 0, 1000, 600}, 5, false);
  ASSERT_EQ(five.tiles.size(), 5u);
  // Three columns share 1000 px with two 16 px gaps, so each tile is (1000 - 32) / 3, about 322.67
  // wide. Two rows share 600 px with one gap, so each row is (600 - 16) / 2 = 292 high and the
  // second row starts at 308.
  const double w = (1000 - 32) / 3.0;
  expect_rect(five.tiles[0], {0, 0, w, 292}, "first of a row of three");
  // The third tile ends exactly at 1000, because 2 * (w + 16) + w = 3w + 32 = 1000.
  expect_rect(five.tiles[2], {2 * (w + 16), 0, 1000, 292}, "third of a row of three");
  // The last row of two is centred.
  const double left = (1000 - (2 * w + 16)) / 2;
  // The short row is 2w + 16, about 661.33 wide, which leaves about 169.33 of margin on each side.
  expect_rect(five.tiles[3], {left, 308, left + w, 600}, "first of the centred row");
  expect_rect(five.tiles[4], {left + w + 16, 308, left + 2 * w + 16, 600}, "second of it");

  CallTileGrid one = call_tile_grid({0, 0, 1000, 600}, 1, false);
  ASSERT_EQ(one.tiles.size(), 1u);
  expect_rect(one.tiles[0], {0, 0, 1000, 600}, "one tile takes the stage");
  // No tiles at all still shows the local user's one.
  EXPECT_EQ(call_tile_grid({0, 0, 1000, 600}, 0, false).tiles.size(), 1u);
  // A 1 px wide stage yields no rectangles at all for three tiles.
  EXPECT_TRUE(call_tile_grid({0, 0, 1, 600}, 3, false).tiles.empty());
}

TEST(CallGeometry, StageAndGridAtTheBreakpointWidths) {
  // Each row gives a window size, the stage expected once the bar is placed, the number of bar
  // rows, and the column counts expected for the tile counts listed.
  struct Row {
    double width, height;
    Rect stage;
    std::size_t bar_rows;
    std::vector<std::size_t> columns;  // for 1, 2, 3, 4, 5, 9 and 16 tiles
  };
  // The side inset is 5% of the width (20 at 400, 37.95 at 759) up to 40 at the wider sizes. The
  // stage ends 14 px above the bar's top: at 400 x 600 the two-row bar is 96 high and ends at 582,
  // so its top is 486 and the stage bottom is 472.
  const std::vector<Row> rows = {
      {400, 600, {20, 76, 380, 472}, 2, {1, 1, 2, 2, 2, 3, 3}},
      {759, 600, {37.95, 76, 721.05, 512}, 1, {1, 2, 2, 2, 3, 3, 4}},
      {760, 600, {38, 76, 722, 512}, 1, {1, 2, 2, 2, 3, 3, 4}},
      {1039, 700, {40, 76, 999, 612}, 1, {1, 2, 2, 2, 3, 3, 4}},
      {1040, 700, {40, 76, 1000, 612}, 1, {1, 2, 2, 2, 3, 3, 4}},
      {1280, 800, {40, 76, 1240, 712}, 1, {1, 2, 2, 2, 3, 3, 4}},
  };
  const std::vector<std::size_t> counts = {1, 2, 3, 4, 5, 9, 16};
  for (const Row& row : rows) {
    std::string size = std::to_string(int(row.width)) + "x" + std::to_string(int(row.height));
    Rect bounds{0, 0, row.width, row.height};
    CallControlsLayout bar = call_controls_layout(bounds, kMetrics, kBarWidths);
    EXPECT_EQ(bar.rows, row.bar_rows) << size;
    Rect stage = stage_of(row.width, row.height);
    expect_rect(stage, row.stage, size);
    // For every tile count the grid must give exactly n tiles, each inside the stage with 1e-9 of
    // slack for rounding, and no two overlapping.
    for (std::size_t i = 0; i < counts.size(); ++i) {
      std::size_t n = counts[i];
      std::string what = size + " with " + std::to_string(n);
      EXPECT_EQ(call_grid_columns(stage.width(), stage.height(), n), row.columns[i]) << what;
      CallTileGrid grid = call_tile_grid(stage, n, false);
      ASSERT_EQ(grid.tiles.size(), n) << what;
      for (std::size_t t = 0; t < n; ++t) {
        const Rect& r = grid.tiles[t];
        EXPECT_GE(r.x0, stage.x0 - 1e-9) << what;
        EXPECT_LE(r.x1, stage.x1 + 1e-9) << what;
        EXPECT_GE(r.y0, stage.y0 - 1e-9) << what;
        EXPECT_LE(r.y1, stage.y1 + 1e-9) << what;
        for (std::size_t u = t + 1; u < n; ++u) {
          const Rect& s = grid.tiles[u];
          // Two rectangles are apart when one lies wholly left of, right of, above or below the
          // other; shared edges count as apart.
          bool apart = r.x1 <= s.x0 || s.x1 <= r.x0 || r.y1 <= s.y0 || s.y1 <= r.y0;
          EXPECT_TRUE(apart) << what << ": tiles " << t << " and " << u;
        }
      }
      // Without a share stage, first_tile_rect must agree with the grid's first tile for every
      // count.
      expect_rect(first_tile_rect(stage, grid), grid.tiles[0], what);
    }
  }
  // Three tiles in the large window: a row of two and a centred one below.
  CallTileGrid three = call_tile_grid({40, 76, 1240, 712}, 3, false);
  // The 1200 x 636 area gives two columns of (1200 - 16) / 2 = 592 and rows of (636 - 16) / 2 =
  // 310. The lone third tile is centred at 40 + (1200 - 592) / 2 = 344.
  expect_rect(three.tiles[0], {40, 76, 632, 386}, "3 tiles, first");
  expect_rect(three.tiles[1], {648, 76, 1240, 386}, "3 tiles, second");
  expect_rect(three.tiles[2], {344, 402, 936, 712}, "3 tiles, centred third");
}

TEST(CallGeometry, AFeaturedSharerTakesTheStageAboveAStripOfTiles) {
  Rect area{40, 76, 1240, 712};
  CallTileGrid grid = call_tile_grid(area, 4, true);
  ASSERT_TRUE(grid.share_stage);
  // The strip takes 24% of the area's 636 px height, 152.64 px, and the share stage stops 14 px
  // above it.
  const double strip = 0.24 * 636;
  expect_rect(*grid.share_stage, {40, 76, 1240, 712 - strip - 14}, "share stage");
  ASSERT_EQ(grid.tiles.size(), 4u);
  const double w = 1.5 * strip;  // wide enough that the cap holds
  // Four tiles with three 12 px gaps take 4w + 36 = 951.84 of the 1200 px, so the row starts (1200
  // - 951.84) / 2 = 124.08 in from the area's left edge.
  const double x = 40 + (1200 - (4 * w + 36)) / 2;
  expect_rect(grid.tiles[0], {x, 712 - strip, x + w, 712}, "first strip tile");
  expect_rect(grid.tiles[3], {x + 3 * (w + 12), 712 - strip, x + 4 * w + 36, 712}, "last");
  expect_rect(first_tile_rect(area, grid), grid.tiles[0], "the local user's tile");

  // Many tiles share the width; a strip too low for tiles leaves only the share stage.
  CallTileGrid sixteen = call_tile_grid(area, 16, true);
  // Sixteen tiles at 1.5 times the strip height would not fit, so they split 1200 px less fifteen
  // 12 px gaps evenly: (1200 - 180) / 16 = 63.75 each.
  EXPECT_NEAR(sixteen.tiles[0].width(), (1200 - 12 * 15) / 16.0, 1e-9);
  // At 10 px high the strip would be 2.4 px. With no tile to return, first_tile_rect falls back to
  // the share stage.
  CallTileGrid flat = call_tile_grid({0, 0, 800, 10}, 3, true);
  EXPECT_TRUE(flat.tiles.empty());
  ASSERT_TRUE(flat.share_stage);
  expect_rect(first_tile_rect({0, 0, 800, 10}, flat), *flat.share_stage, "no strip");
}

TEST(CallGeometry, ControlBarRowsAreCentredAboveTheWindowBottom) {
  Rect bounds{0, 0, 400, 600};
  CallControlsLayout bar = call_controls_layout(bounds, kMetrics, kBarWidths);
  // 58+74+106+90 with gaps is exactly the 352 allowed; the fifth button wraps.
  ASSERT_EQ(bar.rows, 2u);
  // Two 32 px rows, the 8 px spacing between them and 12 px of padding above and below make 96.
  const double height = 2 * 32 + 8 + 24;
  // The bar is the 352 px row plus 12 px of padding on each side, 376 wide, centred on x = 200.
  // Its bottom sits at 582, 18 px above the window's edge.
  expect_rect(bar.bar, {200 - 188, 582 - height, 200 + 188, 582}, "bar");
  // The first button starts 12 px inside the bar, at 24, and is 58 wide, Mute's 4 * 8 + 26.
  expect_rect(bar.buttons[0], {24, 582 - height + 12, 82, 582 - height + 44}, "first button");
  // Leave, 5 * 8 + 26 = 66 wide, sits alone on the second row and is centred at 200 - 33 = 167.
  // Its top is 12 + 32 + 8 = 52 below the bar's top.
  expect_rect(bar.buttons[4], {167, 582 - height + 52, 233, 582 - height + 84}, "wrapped");
  // A narrow window still takes one button per row.
  CallControlsLayout tiny = call_controls_layout({0, 0, 50, 600}, kMetrics, {{500, 500}});
  EXPECT_EQ(tiny.rows, 2u);
  // A measured width, when given, is returned as it is instead of the per-character estimate.
  EXPECT_DOUBLE_EQ(call_control_width("Mute", 61.5), 61.5);
  // Écouter counts as 7 characters, although its É takes two bytes in UTF-8, so the estimate is
  // per character, not per byte.
  EXPECT_DOUBLE_EQ(call_control_width("Écouter", std::nullopt), 7 * 8 + 26);
}

TEST(CallGeometry, PanelButtonsDockHeightAndParticipantLine) {
  // Each button's visible text is joined, the label where it shows and the icon otherwise, so one
  // string checks both the order and the label-or-icon choice.
  auto labels = [](const std::vector<PanelButtonLayout>& buttons) {
    std::string out;
    for (const auto& b : buttons) out += (b.shows_label ? b.label : b.icon) + "|";
    return out;
  };
  Rect wide{100, 100, 444, 500};  // 344 wide
  auto four = call_panel_buttons(wide, false, false, 8);
  EXPECT_EQ(labels(four), "Mute|Deafen|Expand|Leave|");
  // 344 px less 12 px of padding on each side and three 8 px gaps leaves 296, which is 74 per
  // button.
  EXPECT_DOUBLE_EQ(four[0].rect.width(), (344 - 24 - 24) / 4.0);
  // x0 = 100 + 12 = 112 and x1 = 112 + 74 = 186. The 28 px high row ends 6 px above the panel's
  // bottom at 500.
  expect_rect(four[0].rect, {112, 466, 186, 494}, "first panel button");
  EXPECT_TRUE(four[3].dangerous);

  // Muted and deafened at 299 wide give three buttons: the first two read as their undoing actions
  // and are marked active, and Expand is gone.
  auto narrow = call_panel_buttons({0, 0, 299, 400}, true, true, 8);
  EXPECT_EQ(labels(narrow), "Unmute|Undeafen|Leave|");
  EXPECT_TRUE(narrow[0].active);
  EXPECT_TRUE(narrow[1].active);
  auto icons = call_panel_buttons({0, 0, 180, 400}, true, false, 8);
  EXPECT_EQ(labels(icons), "🔇|🎧|✕|");  // under 58 wide: icons only
  // At 20 px wide each button still keeps a 24 px width.
  EXPECT_DOUBLE_EQ(call_panel_buttons({0, 0, 20, 400}, false, false, 8)[0].rect.width(), 24);

  // The dock height runs linearly from 116 to 156 over the argument clamped to 0..1: 0.5 gives
  // 136, while 3 and -1 stay at the ends.
  EXPECT_DOUBLE_EQ(call_dock_height(0.0f), 116);
  EXPECT_DOUBLE_EQ(call_dock_height(0.5f), 136);
  EXPECT_DOUBLE_EQ(call_dock_height(3.0f), 156);
  EXPECT_DOUBLE_EQ(call_dock_height(-1.0f), 116);
  // The panel is the floating rectangle pushed out 12 px on each side and 40 px upwards, and its
  // bottom is moved down by the 136 px dock height: 284 + 136 = 420.
  expect_rect(call_panel_rect({100, 100, 420, 284}, 136), {88, 60, 432, 420}, "panel");

  EXPECT_EQ(participant_line_text(3, true, 2), "▾ 3 in call · peer-to-peer");
  EXPECT_EQ(participant_line_text(3, false, 2), "▸ 3 in call · peer-to-peer");
  // With 13 in the call the arrow is ▸ even though the second argument is true. The transport word
  // follows the third argument: peer-to-peer at 2, host relay at 4 and 12.
  EXPECT_EQ(participant_line_text(13, true, 12), "▸ 13 in call · host relay");
  EXPECT_EQ(participant_line_text(4, true, 4), "▾ 4 in call · host relay");
}

}  // namespace
}  // namespace chat::render_call
