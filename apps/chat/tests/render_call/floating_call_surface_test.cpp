/*
 * Checks how the collapsed call panel is given a desktop surface of its own: the request
 * call_surface_spec builds, which of the window and the surface paints the panel in each state,
 * the layout entry that lists the surface, and how desktop events move a FloatingPlacement between
 * attached and detached. Surface ids are "chat-call:" followed by the channel id. Events change
 * anything only when their id matches that exactly. The three CallSurfaceFlags are set by the
 * events and then read by call_panel_painters together with the detached state.
 */
#include "render_call/floating_call_surface.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chat::render_call {
namespace {

using vesk_ui::CallSurfaceEvent;
using vesk_ui::DesktopRect;
using vesk_ui::FloatingPlacement;

const Rect kBounds{0, 0, 1280, 800};

TEST(CallSurfaceSpec, TheRequestForASurfaceOfItsOwn) {
  // Both the surface id and the content id embed the channel id v1. The width and height are the
  // placement's 420 - 100 and 384 - 200.
  vesk_ui::CallSurfaceRequest r =
      call_surface_spec("v1", "org.vesk.Chat", {100, 200, 420, 384}, Rect{88, 160, 432, 520});
  EXPECT_EQ(r.surface_id, "chat-call:v1");
  EXPECT_EQ(r.title, "Active call");
  EXPECT_EQ(r.owner, "org.vesk.Chat");
  EXPECT_EQ(r.content_id, "active-call:v1");
  EXPECT_EQ(r.placement, (Rect{100, 200, 420, 384}));
  EXPECT_DOUBLE_EQ(r.width, 320);
  EXPECT_DOUBLE_EQ(r.height, 184);
  EXPECT_TRUE(r.keep_above);
  // The outer rectangle is the panel rectangle {88, 160, 432, 520} grown by 8 px on every side.
  EXPECT_EQ(r.outer, (Rect{80, 152, 440, 528}));
  EXPECT_EQ(call_surface_spec("v1", "a", {}, std::nullopt).outer, std::nullopt);
}

TEST(CallSurfaceSpec, SomeonePaintsTheCollapsedPanelInEveryState) {
  struct Row {
    std::string name;
    bool detached;
    CallSurfaceFlags flags;
    CallPanelPainters painters;
  };
  const std::vector<Row> rows = {
      {"attached", false, {false, false, false}, {true, false}},
      {"attached after an earlier surface", false, {true, true, false}, {true, false}},
      {"handed out, the desktop not answered yet", true, {false, false, false}, {true, true}},
      {"detached and shown", true, {true, true, false}, {false, true}},
      {"pinned to its surface while attached", false, {true, true, true}, {false, true}},
      {"pinned, not shown yet", false, {false, false, true}, {true, true}},
  };
  // Only the detached state and the three flags vary here; the first two arguments stay true and
  // false.
  for (const Row& row : rows)
    EXPECT_EQ(call_panel_painters(true, false, row.detached, row.flags), row.painters) << row.name;
  // All 16 combinations of detached and the flags are tried. With true, false first, at least one
  // painter is always chosen, so the panel is never left unpainted. With the first argument false,
  // or the second true, nobody paints.
  for (int bits = 0; bits < 16; ++bits) {
    bool detached = bits & 1;
    CallSurfaceFlags flags{bool(bits & 2), bool(bits & 4), bool(bits & 8)};
    CallPanelPainters p = call_panel_painters(true, false, detached, flags);
    EXPECT_TRUE(p.window || p.surface) << bits;
    EXPECT_EQ(call_panel_painters(false, false, detached, flags), CallPanelPainters{}) << bits;
    EXPECT_EQ(call_panel_painters(true, true, detached, flags), CallPanelPainters{}) << bits;
  }
}

TEST(CallSurfaceSpec, TheLayoutListsTheSurfaceOnlyWhileItPaints) {
  Rect floating{100, 200, 420, 384};
  Rect panel{88, 160, 432, 520};
  // While only the window paints, no surface is listed, even though a rectangle and panel are
  // given.
  EXPECT_TRUE(call_surface_layout({true, false}, "v1", floating, panel, {}).empty());
  // When the surface paints, its one entry carries the surface id, the floating rectangle and the
  // panel grown by 8 px.
  auto layout = call_surface_layout({false, true}, "v1", floating, panel, {true, true, true});
  ASSERT_EQ(layout.size(), 1u);
  EXPECT_EQ(layout[0],
            (vesk_ui::CallSurfaceLayout{"chat-call:v1", floating, {80, 152, 440, 528}, true}));
}

TEST(CallSurfaceSpec, DesktopAnswersActOnlyForThisCallsSurface) {
  const DesktopRect on_desktop{1400, 300, 320, 184};
  const vesk_ui::DesktopPoint origin{100, 50};
  struct Row {
    std::string name;
    bool start_detached;
    CallSurfaceEvent event;
    bool detached;
    CallSurfaceFlags flags;
  };
  // Any id other than exactly chat-call:v1 leaves both placement and flags untouched: another
  // channel, the bare prefix, a longer id, or the channel id alone. A zero-width desktop rectangle
  // is ignored too. Rectangle reports only count while detached.
  const std::vector<Row> rows = {
      {"placed",
       false,
       vesk_ui::SurfacePlaced{"chat-call:v1", on_desktop, origin, true},
       true,
       {false, true, false}},
      {"placed, not shown yet",
       false,
       vesk_ui::SurfacePlaced{"chat-call:v1", on_desktop, origin, false},
       true,
       {false, false, false}},
      {"placed for another channel",
       false,
       vesk_ui::SurfacePlaced{"chat-call:v2", on_desktop, origin, true},
       false,
       {}},
      {"placed for the bare prefix",
       false,
       vesk_ui::SurfacePlaced{"chat-call:", on_desktop, origin, true},
       false,
       {}},
      {"placed for a longer id",
       false,
       vesk_ui::SurfacePlaced{"chat-call:v1x", on_desktop, origin, true},
       false,
       {}},
      {"placed for the channel id alone",
       false,
       vesk_ui::SurfacePlaced{"v1", on_desktop, origin, true},
       false,
       {}},
      {"placed at a rectangle no desktop gives",
       false,
       vesk_ui::SurfacePlaced{"chat-call:v1", {0, 0, 0, 184}, origin, true},
       false,
       {}},
      {"rectangle reported while detached",
       true,
       vesk_ui::SurfaceRectReported{"chat-call:v1", on_desktop},
       true,
       {true, true, false}},
      {"rectangle reported while attached",
       false,
       vesk_ui::SurfaceRectReported{"chat-call:v1", on_desktop},
       false,
       {}},
      {"rectangle reported for another channel",
       true,
       vesk_ui::SurfaceRectReported{"chat-call:v2", on_desktop},
       true,
       {}},
      {"adopted", true, vesk_ui::SurfaceAdopted{"chat-call:v1"}, false, {}},
      {"adopted for another channel", true, vesk_ui::SurfaceAdopted{"chat-call:v2"}, true, {}},
      {"closed", true, vesk_ui::SurfaceClosed{"chat-call:v1"}, false, {}},
      {"closed for another channel", true, vesk_ui::SurfaceClosed{"chat-call:v2"}, true, {}},
      {"dropped on the window", true, vesk_ui::SurfaceDroppedOnWindow{"chat-call:v1"}, false, {}},
      {"dropped, another channel", true, vesk_ui::SurfaceDroppedOnWindow{"chat-call:v2"}, true, {}},
  };
  for (const Row& row : rows) {
    FloatingPlacement placement;
    // Rows that start detached need a placement already on the desktop, so that adopting, closing
    // or dropping has something to undo.
    if (row.start_detached) placement.detach_to_desktop({1500, 300, 1820, 484});
    CallSurfaceFlags flags{};
    // Each row starts from empty flags, so the expected flags are exactly what the one event set.
    handle_call_surface_event(placement, flags, "v1", row.event, kBounds, kBounds);
    EXPECT_EQ(placement.is_detached(), row.detached) << row.name;
    EXPECT_EQ(flags, row.flags) << row.name;
  }

  // A placed surface lies in window coordinates, with the window's origin remembered.
  FloatingPlacement placement;
  CallSurfaceFlags flags{};
  handle_call_surface_event(placement, flags, "v1",
                            vesk_ui::SurfacePlaced{"chat-call:v1", on_desktop, origin, true},
                            kBounds, kBounds);
  // The desktop position 1400, 300 less the window origin 100, 50 gives 1300, 250. The 320 x 184
  // size is kept.
  EXPECT_EQ(placement.rect(kBounds, kBounds), (Rect{1300, 250, 1620, 434}));
  EXPECT_EQ(placement.origin(), origin);
}

}  // namespace
}  // namespace chat::render_call
