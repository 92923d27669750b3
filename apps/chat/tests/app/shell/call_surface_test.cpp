// The window as its own call surface, driven the way the toolkit's launcher drives it: a drag
// of the floating panel out of the window asks for a surface, the desktop's answers move the
// panel out and back, the surface paints the panel and its presses reach the call's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/draw/call_geometry.hpp"
#include "app/input/activate_target.hpp"
#include "call_test_support.hpp"
#include "drawn_window_fixture.hpp"

namespace chat::app {
namespace {

using testing::DrawnWindow;
using vesk_ui::DesktopPoint;
using vesk_ui::DesktopRect;
using vesk_ui::ElementState;
using vesk_ui::PointerButton;
using vesk_ui::PointerButtonKind;

// A window in the voice conversation "c_lounge" of workspace "ws_home".
struct CallSurfaceWindow : DrawnWindow {
  CallSurfaceWindow() {
    app->pipelines = media::testing::test_pipelines();
    testing::workspace(doc(), "ws_home", "Home");
    doc::put_channel(doc(), "c_lounge", "ws_home", "", "Lounge", "", doc::ChannelKind::Voice, 0);
    doc::put_channel(doc(), "c_den", "ws_home", "", "Den", "", doc::ChannelKind::Voice, 1);
    render();
    activate_target(*app, hit::VoiceChannel{"c_lounge"}, doc());
    render();
  }
  vesk_ui::CallSurface& surface() { return *app->as_call_surface_mut(); }
  void primary(ElementState state) { event(PointerButton{PointerButtonKind::Primary, state}); }
  // What the toolkit does with a request for a surface: opens it where the panel is (the
  // window's top-left at 100, 50 on the desktop) and says so. Gives the place in the window.
  Rect place_surface(const std::string& id, const Rect& floating, bool shown = true) {
    const vesk_ui::DesktopPoint origin{100, 50};
    const DesktopRect at = *vesk_ui::floating_surface::desktop_rect(floating, origin);
    surface().handle_call_surface_event(vesk_ui::SurfacePlaced{id, at, origin, shown});
    return *vesk_ui::floating_surface::protocol_rect(at, origin);
  }
  // The surface painted as the toolkit paints it, window coordinates kept.
  vesk_ui::SurfaceHits paint_surface() {
    vesk_ui::SurfaceHits hits;
    vesk_ui::DrawCtx draw{vesk_ui::Affine::identity(), 1.0, std::chrono::steady_clock::now()};
    vesk_ui::CallSurfacePainter painter{frame.scene(), text, frame.theme(), draw};
    surface().paint_call_surface(painter, hits);
    return hits;
  }
  // The panel out on its surface, and a press on the element `id` painted there.
  bool press_on_surface(std::string_view id, vesk_ui::SemanticActionKind kind =
                                                 vesk_ui::SemanticActionKind::ActivateAny) {
    if (!app->call.placement.is_detached())
      place_surface("chat-call:c_lounge", floating_call_rect(*app));
    paint_surface();
    return app->perform_semantic_action(id, {kind, "x"}, doc(), ctx);
  }
  vesk_ui::TextRenderer text;
};

TEST(CallSurface, DraggedOutOfTheWindowThePanelAsksForASurfaceAndIsPaintedThere) {
  CallSurfaceWindow w;
  EXPECT_EQ(w.surface().call_surface_id(), "chat-call:c_lounge");
  EXPECT_TRUE(w.surface().call_surface_layout().empty()) << "attached: no surface wanted";
  const HitRegion handle = w.region(hit::CallDragHandle{});
  const Rect before = floating_call_rect(*w.app);

  w.move_to(testing::middle(handle));
  w.primary(ElementState::Pressed);
  EXPECT_TRUE(w.app->is_dragging_surface());
  EXPECT_TRUE(w.app->needs_animation_frame());
  w.move_to({testing::middle(handle).x + 100, testing::middle(handle).y + 40});
  EXPECT_EQ(w.surface().take_pending_call_event(), std::nullopt) << "still inside the window";
  EXPECT_NEAR(floating_call_rect(*w.app).x0, before.x0 + 100, 1e-9);

  // Out of the right edge: the request for a surface at the panel's place.
  w.move_to({1300, testing::middle(handle).y + 40});
  const Rect floating = floating_call_rect(*w.app);
  const Rect panel = current_call_panel_rect(*w.app);
  std::optional<vesk_ui::CallSurfaceRequest> request = w.surface().take_pending_call_event();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->surface_id, "chat-call:c_lounge");
  EXPECT_EQ(request->title, "Active call");
  EXPECT_EQ(request->owner, "org.vesk.Chat");
  EXPECT_EQ(request->content_id, "active-call:c_lounge");
  EXPECT_EQ(request->placement, floating);
  EXPECT_EQ(request->outer, (Rect{panel.x0 - 8, panel.y0 - 8, panel.x1 + 8, panel.y1 + 8}));
  EXPECT_EQ(w.surface().take_pending_call_event(), std::nullopt) << "taken once";
  w.move_to({1320, testing::middle(handle).y + 40});
  EXPECT_EQ(w.surface().take_pending_call_event(), std::nullopt) << "asked once per crossing";

  // The desktop placed it and it shows the panel: the window stops painting it, the surface
  // paints it with its buttons, and the drag ends out there.
  w.place_surface(request->surface_id, floating);
  w.primary(ElementState::Released);
  EXPECT_FALSE(w.app->is_dragging_surface());
  EXPECT_TRUE(w.app->call.placement.is_detached());
  w.render();
  EXPECT_TRUE(w.regions_of<hit::CallDragHandle>().empty());
  EXPECT_TRUE(w.regions_of<hit::CallParticipantsToggle>().empty());
  const std::vector<vesk_ui::CallSurfaceLayout> layout = w.surface().call_surface_layout();
  ASSERT_EQ(layout.size(), 1u);
  EXPECT_EQ(layout[0].surface_id, "chat-call:c_lounge");
  EXPECT_EQ(layout[0].rect, floating_call_rect(*w.app));

  const vesk_ui::SurfaceHits hits = w.paint_surface();
  const auto hit_of = [&](std::string_view id) {
    return std::find_if(hits.begin(), hits.end(),
                        [&](const vesk_ui::SurfaceHit& h) { return h.element_id == id; });
  };
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front().role, vesk_ui::SurfaceHitRole::Drag);
  // Painted where the panel is now, reaching out of the window's right edge.
  EXPECT_NEAR(hits.front().rect.x0, current_call_panel_rect(*w.app).x0, 1e-9);
  EXPECT_GT(hits.front().rect.x1, 1280);
  ASSERT_NE(hit_of("chat.call-mute"), hits.end());
  EXPECT_EQ(hit_of("chat.call-mute")->role, vesk_ui::SurfaceHitRole::Activate);
  ASSERT_NE(hit_of("chat.call-leave"), hits.end());

  // A press on the surface's microphone button reaches the call's own command.
  EXPECT_FALSE(w.app->call.muted);
  EXPECT_TRUE(w.press_on_surface("chat.call-mute"));
  EXPECT_TRUE(w.app->call.muted);
  EXPECT_FALSE(w.press_on_surface("chat.call-mute", vesk_ui::SemanticActionKind::ReplaceText));
  EXPECT_FALSE(w.press_on_surface("chat.control:CallDragHandle"));

  // Closing the surface brings the panel back into the window, painted there again.
  w.surface().handle_call_surface_event(vesk_ui::SurfaceClosed{"chat-call:c_lounge"});
  EXPECT_FALSE(w.app->call.placement.is_detached());
  EXPECT_TRUE(w.surface().call_surface_layout().empty());
  w.render();
  EXPECT_EQ(w.regions_of<hit::CallDragHandle>().size(), 1u);

  // Expanded from its surface, the call fills the window and gives the surface up; collapsed
  // again, the panel is back in the window.
  EXPECT_TRUE(w.press_on_surface("chat.call-expand"));
  EXPECT_TRUE(w.app->call.expanded);
  EXPECT_TRUE(w.surface().call_surface_layout().empty());
  w.render();
  activate_target(*w.app, hit::CallExpand{}, w.doc());
  EXPECT_TRUE(w.surface().call_surface_layout().empty());
  w.render();
  EXPECT_EQ(w.regions_of<hit::CallDragHandle>().size(), 1u);

  // The surface's leave button ends the call like the window's.
  EXPECT_TRUE(w.press_on_surface("chat.call-leave"));
  EXPECT_FALSE(w.app->call.in_call);
  EXPECT_EQ(w.surface().call_surface_id(), std::nullopt);
  EXPECT_TRUE(w.surface().call_surface_layout().empty());
}

TEST(CallSurface, DesktopAnswersActOnlyForTheRunningCallsSurface) {
  struct Row {
    std::string name;
    std::string surface_id;
    bool in_call = true;
    bool acts;
  };
  const std::vector<Row> rows = {
      {"this call's surface", "chat-call:c_lounge", true, true},
      {"another channel's surface", "chat-call:c_den", true, false},
      {"the bare prefix", "chat-call:", true, false},
      {"a longer id", "chat-call:c_lounge2", true, false},
      {"the channel id alone", "c_lounge", true, false},
      {"another prefix", "active-call:c_lounge", true, false},
      {"this channel's surface after the call ended", "chat-call:c_lounge", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CallSurfaceWindow w;
    if (!row.in_call) activate_target(*w.app, hit::CallLeave{}, w.doc());
    const Rect floating = floating_call_rect(*w.app);
    const Rect placed = w.place_surface(row.surface_id, floating);
    EXPECT_EQ(w.app->call.placement.is_detached(), row.acts);
    EXPECT_EQ(w.app->call.surface_flags[1], row.acts);
    if (row.acts) {
      EXPECT_EQ(floating_call_rect(*w.app), placed);
      EXPECT_EQ(w.app->call.placement.origin(), (DesktopPoint{100, 50}));
    }
    w.surface().handle_call_surface_event(
        vesk_ui::SurfaceRectReported{row.surface_id, {1500, 300, 320, 184}});
    EXPECT_EQ(w.app->call.surface_flags[0], row.acts);
    w.surface().handle_call_surface_event(vesk_ui::SurfaceDroppedOnWindow{row.surface_id});
    EXPECT_FALSE(w.app->call.placement.is_detached());
    // The desktop's answers never move a panel out of a call that does not own the surface.
    if (!row.acts) {
      EXPECT_EQ(w.app->call.surface_flags, (std::array<bool, 3>{}));
    }
  }
}

TEST(CallSurface, TheAttachedChromeTheToolkitReportsIsWhereThePanelAttaches) {
  CallSurfaceWindow w;
  w.surface().set_attached_chrome_rect({0, 0, 640, 400});
  EXPECT_EQ(w.app->chrome_rect, (Rect{0, 0, 640, 400}));
  // The window's share of the panel no longer fits right of 50.5 %: it is kept inside the
  // reported chrome, short of its right edge by the panel's chrome.
  const Rect floating = floating_call_rect(*w.app);
  EXPECT_NEAR(floating.x1, 640 - 12, 1e-9);
  EXPECT_LE(floating.y1 + current_call_dock_height(*w.app), 400 + 1e-9);
}

}  // namespace
}  // namespace chat::app
