// The call as the window paints it: what each tile shows, the badges, the docked panel and the
// expanded stage with the regions they record, who paints the docked panel, and the control
// labels measured once per key.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <vesk_ui/image.hpp>
#include <vesk_ui/launch_frame.hpp>

#include "app/draw/call_dock.hpp"
#include "app/draw/call_frame.hpp"
#include "app/draw/call_geometry.hpp"
#include "app/draw/call_stage.hpp"
#include "app/draw/call_tile_paint.hpp"
#include "app/draw/window_layout.hpp"
#include "draw/call_frame_fixture.hpp"
#include "render_call/call_stage_geometry.hpp"
#include "render_call/floating_call_surface.hpp"

namespace chat::app {
namespace {

using testing::CallFrame;
using vesk_ui::Color;

// A picture of one colour, as the media pump keeps a decoded camera frame.
std::shared_ptr<const vesk_ui::Image> solid_picture(int width, int height, Color c) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = vesk_ui::ColorCompat::to_byte(c.r);
    rgba[i + 1] = vesk_ui::ColorCompat::to_byte(c.g);
    rgba[i + 2] = vesk_ui::ColorCompat::to_byte(c.b);
    rgba[i + 3] = 255;
  }
  return vesk_ui::Image::from_rgba(rgba, width, height, width * 4);
}

bool near(Color a, Color b) {
  return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02;
}

const Color kPictureColor{0.9f, 0.3f, 0.1f, 1};

TEST(CallTiles, EachParticipantGetsThePictureTheAvatarOrNothing) {
  CallFrame w("call");
  w.render();
  w.app->media.camera_frames.insert_or_assign("u_jonas", solid_picture(640, 480, kPictureColor));
  struct Row {
    std::string name;
    render_call::CallTile tile;
    TileContent content;
  };
  const std::vector<Row> rows = {
      {"camera picture", {"u_jonas", false, true, false, false}, TileContent::CameraPicture},
      {"camera on, no picture yet", {"u_maya", true, false, false, false}, TileContent::NoVideo},
      {"audio only", {"u_priya", false, false, true, false}, TileContent::CameraOff},
      {"a picture wins over audio only",
       {"u_jonas", false, false, true, false},
       TileContent::CameraPicture},
      {"not in the people list", {"u_stranger", false, false, false, false}, TileContent::Nobody},
  };
  for (const Row& row : rows) EXPECT_EQ(tile_content(*w.app, row.tile), row.content) << row.name;

  // Painted: the picture covers the tile; an avatar tile keeps the tile's ground at its corner
  // and an avatar in its middle.
  const Rect tile{100, 100, 420, 300};
  const auto paint = [&](const render_call::CallTile& who) {
    w.frame.scene().clear();
    vesk_ui::TextRenderer text;
    draw_participant_tile({*w.app, w.frame.scene(), text, w.frame.theme(), {}}, tile, who);
    w.frame.scene().flush();
  };
  paint(rows[0].tile);
  EXPECT_TRUE(near(w.frame.scene().pixel(260, 160), kPictureColor));
  paint(rows[1].tile);
  EXPECT_FALSE(near(w.frame.scene().pixel(260, 160), kPictureColor));
  EXPECT_FALSE(near(w.frame.scene().pixel(260, 178), call_tile_color(w.frame.theme())))
      << "the avatar";
  EXPECT_TRUE(near(w.frame.scene().pixel(400, 120), call_tile_color(w.frame.theme())));
}

TEST(CallTiles, TheBadgeShowsTheMicrophoneTwoSpacesAndTheName) {
  EXPECT_EQ(tile_badge_text("Maya Chen", false), "🎤  Maya Chen");
  EXPECT_EQ(tile_badge_text("Jonas Berg", true), "🔇  Jonas Berg");
  EXPECT_EQ(tile_badge_text("", true), "🔇  ");
  EXPECT_EQ(screen_tile_caption(true, "You"), "Live · Your screen");
  EXPECT_EQ(screen_tile_caption(false, "Maya Chen"), "Live · Maya Chen's screen");
}

TEST(CallStage, TitleAndSubtitleNameTheCallAndItsSharer) {
  CallFrame w("call");
  w.render();
  EXPECT_EQ(call_stage_title(*w.app), "Design Huddle");
  EXPECT_EQ(call_stage_subtitle(*w.app, 4, std::nullopt), "4 in the call");
  EXPECT_EQ(call_stage_subtitle(*w.app, 4, std::string("u_me")),
            "4 in the call · You are sharing a screen");
  EXPECT_EQ(call_stage_subtitle(*w.app, 4, std::string("u_maya")),
            "4 in the call · Maya Chen is sharing a screen");
  // A call in a conversation the view does not hold.
  w.app->call.channel_id = "c_elsewhere";
  EXPECT_EQ(call_stage_title(*w.app), "Call");
}

TEST(CallPanel, TheDockedPanelRecordsItsTargetsInsideItAndTheyAct) {
  CallFrame w("collaboration");
  w.render();
  const Rect panel = current_call_panel_rect(*w.app);
  const Rect tile = floating_call_rect(*w.app);
  EXPECT_EQ(w.call_targets(panel),
            (std::vector<std::string>{"CallDragHandle", "CallParticipantsToggle", "CallMute",
                                      "CallDeafen", "CallExpand", "CallLeave"}));
  // The panel's own regions come last: nothing painted under it takes its presses.
  const std::vector<HitRegion>& hits = w.app->hit_regions;
  ASSERT_GE(hits.size(), 6u);
  EXPECT_TRUE(std::holds_alternative<hit::CallDragHandle>(hits[hits.size() - 6].target));
  const HitRegion toggle = w.regions_of<hit::CallParticipantsToggle>().at(0);
  EXPECT_DOUBLE_EQ(toggle.y0, tile.y1 + 8);
  EXPECT_DOUBLE_EQ(toggle.y1, tile.y1 + 30);
  EXPECT_DOUBLE_EQ(toggle.x0, panel.x0 + 12);
  // The panel's chrome keeps it inside the window: 12 at the sides, 40 above, the dock below.
  EXPECT_EQ(w.app->call.placement.attached_chrome(),
            (vesk_ui::ChromeInsets{12, 40, 12, render_call::call_dock_height(1.0f)}));

  w.press(testing::middle(toggle));
  EXPECT_FALSE(w.app->call.participants_expanded);
  w.press(testing::middle(w.regions_of<hit::CallExpand>().at(0)));
  EXPECT_TRUE(w.app->call.expanded);
  w.render();
  w.press(testing::middle(w.regions_of<hit::CallLeave>().at(0)));
  EXPECT_FALSE(w.app->call.in_call);
  w.render();
  EXPECT_TRUE(w.call_targets(w.app->bounds).empty());
}

TEST(CallPanel, ANarrowPanelLeavesOutExpand) {
  // The floating rectangle is a quarter of the window's width: 250 in a window 1000 wide.
  CallFrame w("collaboration", {1000, 800});
  w.render();
  const Rect panel = current_call_panel_rect(*w.app);
  ASSERT_LT(panel.width(), 300);
  EXPECT_EQ(w.call_targets(panel),
            (std::vector<std::string>{"CallDragHandle", "CallParticipantsToggle", "CallMute",
                                      "CallDeafen", "CallLeave"}));
  // 250 + 24 wide: three buttons of (274 - 24 - 16) / 3 = 78 px, wide enough for their labels
  // (the identity bar's own mute button comes first).
  const HitRegion mute = w.regions_of<hit::CallMute>().back();
  EXPECT_DOUBLE_EQ(mute.x1 - mute.x0, 78);
}

TEST(CallPanel, TheParticipantListClosesWithItsTransitionAndItsDockShrinks) {
  CallFrame w("collaboration");
  w.render();
  EXPECT_FLOAT_EQ(w.app->dock_transition.progress, 1.0f) << "the first setting jumps";
  EXPECT_FALSE(w.app->dock_transition.animating);
  const double open_height = current_call_panel_rect(*w.app).height();
  w.app->call.participants_expanded = false;
  w.render();
  EXPECT_EQ(w.app->dock_transition.animating, !w.frame.theme().standard_motion().is_instant());
  EXPECT_FALSE(w.app->dock_transition.transition.is_open());
  w.app->dock_transition.transition.set_fixed(0.0f);
  w.render();
  EXPECT_FLOAT_EQ(w.app->dock_transition.progress, 0.0f);
  EXPECT_FALSE(w.app->dock_transition.animating);
  EXPECT_DOUBLE_EQ(open_height - current_call_panel_rect(*w.app).height(), 40);
}

TEST(CallStage, TheExpandedStageRecordsItsSixControlsAndTheSharedScreenShowsToo) {
  for (const char* scene : {"call", "share"}) {
    SCOPED_TRACE(scene);
    CallFrame w(scene);
    w.render();
    // The stage covers the window: the panes' regions under it are gone with it.
    EXPECT_EQ(w.call_targets(w.app->bounds),
              (std::vector<std::string>{"CallMute", "CallDeafen", "CallAudioOnly",
                                        "CallShareScreen", "CallExpand", "CallLeave"}));
    EXPECT_TRUE(w.regions_of<hit::Channel>().empty());
    const CallControls controls = draw_call_controls(*w.app);
    for (const CallControl& b : controls.buttons) {
      EXPECT_GE(b.rect.x0, controls.bar.x0);
      EXPECT_LE(b.rect.x1, controls.bar.x1);
    }
    EXPECT_DOUBLE_EQ(controls.bar.y1, 800 - 18);
    // The share button says what a press does and shows a share in progress as on.
    const CallControl& share = controls.buttons.at(3);
    EXPECT_EQ(share.label, std::string(scene) == "share" ? "Stop sharing" : "Share screen");
    EXPECT_EQ(share.active, std::string(scene) == "share");
    // The local user's tile is the floating rectangle while expanded.
    const std::vector<render_call::CallTile> tiles = call_tiles(*w.app);
    ASSERT_EQ(tiles.size(), 4u);
    const CallStageLayout stage = call_stage_layout(*w.app, 4, call_tile_keys(*w.app).has_value());
    EXPECT_EQ(floating_call_rect(*w.app), stage.grid.tiles.at(0));
    EXPECT_EQ(stage.grid.share_stage.has_value(), std::string(scene) == "share");
  }
}

TEST(CallStage, WithoutWritePermissionOnlyCollapseLeaveAndStoppingAShareAct) {
  for (const char* scene : {"call", "share"}) {
    SCOPED_TRACE(scene);
    CallFrame w(scene);
    w.render();
    w.app->permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::View);
    std::vector<bool> enabled;
    for (const CallControl& b : draw_call_controls(*w.app).buttons) enabled.push_back(b.enabled);
    const bool sharing = std::string(scene) == "share";
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, sharing, true, true}));
  }
}

TEST(CallFrameSteps, TheWindowPaintsTheDockedPanelOnlyWhileItCountsAsAttached) {
  struct Row {
    std::string name;
    float scale;
    bool detached;
    render_call::CallSurfaceFlags flags;
    bool window_paints;
  };
  const Rect desk{900, 300, 1260, 520};
  const std::vector<Row> rows = {
      {"attached", 1.0f, false, {}, true},
      {"attached at 1.25", 1.25f, false, {}, true},
      // Nobody else paints an attached panel: the window does at any scale.
      {"attached at 1.5", 1.5f, false, {}, true},
      {"handed out, no answer yet", 1.0f, true, {}, true},
      {"handed out at 1.5: the surface's", 1.5f, true, {}, false},
      {"detached and shown", 1.0f, true, {true, true, false}, false},
      {"pinned to its surface", 1.0f, false, {true, true, true}, false},
      {"shown once, attached again", 1.0f, false, {true, true, false}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vesk_ui::Theme theme = vesk_ui::shot_theme({});
    theme.theme_scale = row.scale;
    CallFrame w("collaboration", {1280, 800}, theme);
    if (row.detached) w.app->call.placement.detach_to_desktop(desk);
    w.app->call.surface_flags = row.flags;
    w.render();
    EXPECT_EQ(window_paints_call_panel(*w.app), row.window_paints);
    EXPECT_EQ(w.regions_of<hit::CallDragHandle>().size(), row.window_paints ? 1u : 0u);
  }
  // Expanded, the stage takes the window whoever has the panel.
  CallFrame w("call");
  w.app->call.placement.detach_to_desktop(desk);
  w.app->call.surface_flags = {true, true, false};
  w.render();
  EXPECT_FALSE(window_paints_call_panel(*w.app));
  EXPECT_EQ(w.regions_of<hit::CallAudioOnly>().size(), 1u);
}

TEST(CallDock, LabelsAreMeasuredAgainOnlyWhenTheirKeyChanges) {
  vesk_ui::EmbeddedCatalog catalog;
  catalog.add_resource(
      "en-US", "chat-call-mute = Mute\nchat-call-unmute = Unmute\nchat-call-leave = Leave\n");
  catalog.add_resource("de-DE", "chat-call-mute = Stummschalten\nchat-call-leave = Verlassen\n");
  vesk_ui::TextRenderer text;
  vesk_ui::Theme theme = vesk_ui::shot_theme({});
  CallDock dock;
  bool redraw = false;

  refresh_call_dock(dock, text, theme, catalog, redraw);
  EXPECT_TRUE(redraw) << "the first measure replaces the defaults";
  ASSERT_EQ(dock.items.size(), 9u);
  EXPECT_EQ(dock.items[0].label, "Mute");
  EXPECT_DOUBLE_EQ(dock.items[0].width, text.measure("Mute", 13).width + 2 * theme.padding);
  EXPECT_EQ(dock.width_of("Leave"), dock.items[8].width);
  EXPECT_EQ(dock.width_of("Verlassen"), std::nullopt);

  redraw = false;
  refresh_call_dock(dock, text, theme, catalog, redraw);
  EXPECT_FALSE(redraw) << "same key, nothing measured";

  catalog.set_locale("de-DE");
  refresh_call_dock(dock, text, theme, catalog, redraw);
  EXPECT_TRUE(redraw) << "another language: one extra redraw";
  EXPECT_EQ(dock.items[0].label, "Stummschalten");
  redraw = false;
  refresh_call_dock(dock, text, theme, catalog, redraw);
  EXPECT_FALSE(redraw);

  // A new scale is a new key, but the same widths ask for no redraw.
  const std::optional<CallDockKey> before = dock.key;
  theme.theme_scale = 2.0f;
  refresh_call_dock(dock, text, theme, catalog, redraw);
  EXPECT_NE(dock.key, before);
  EXPECT_FALSE(redraw);
}

TEST(CallDock, TheExpandedStageAsksForOneRedrawAfterItsFirstMeasure) {
  // The frame cycle itself, which takes the window's redraw request at the end of each frame.
  std::unique_ptr<ChatApp> app = screenshot_app();
  apply_scene(*app, "call");
  crdt::Document doc;
  vesk_ui::FrameCycle cycle;
  vesk_ui::Scene scene(1280, 800);
  vesk_ui::TextRenderer text;
  const vesk_ui::Theme theme = vesk_ui::shot_theme({});
  const vesk_ui::PresenceCtx presence;
  const auto frame = [&] {
    cycle.sync(*app, doc);
    if (cycle.layout(*app, {1280, 800})) throw std::runtime_error("layout failed");
    vesk_ui::DrawCtx ctx{vesk_ui::Affine::identity(), 1.0, std::chrono::steady_clock::now()};
    cycle.draw(*app, scene, text, theme, ctx, presence, vesk_ui::PermissionContext::permissive());
    return cycle.finish(*app).redraw;
  };
  EXPECT_TRUE(frame()) << "measured once: the frame drawn with the defaults is drawn again";
  const std::vector<CallControlItem> items = app->call_dock.items;
  EXPECT_FALSE(frame());
  EXPECT_EQ(app->call_dock.items, items);
  // The bar is laid out with the measured widths.
  const CallControls controls = draw_call_controls(*app);
  EXPECT_DOUBLE_EQ(controls.buttons[5].rect.width(), *app->call_dock.width_of("Leave"));
}

}  // namespace
}  // namespace chat::app
