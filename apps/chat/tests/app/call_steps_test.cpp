// The call's steps of the window's sync: a pending leave, a changed sharing state, the media
// pump; and the camera preview laid out and drawn where the layout puts the call video.
#include "app/call_steps.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <vesk_actions/resource.hpp>
#include <vesk_ui/action_runner.hpp>
#include <vesk_ui/app.hpp>
#include <vesk_ui/shot_frame.hpp>

#include "app/draw/call_geometry.hpp"
#include "app/launch_callbacks.hpp"
#include "doc/call_writers.hpp"
#include "call_window_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using media::MediaKind;
using testing::CallWindow;

// With no call running, a pending leave writes nothing to the document but is still cleared.
TEST(CallSteps, APendingLeaveEndsTheCallWithoutAChimeOnTheNextFrame) {
  CallWindow w;
  w.app->handoff.pending_leave = "another surface";
  EXPECT_TRUE(w.changes_of([&] { sync(*w.app, w.doc); }).empty()) << "no call to leave";
  EXPECT_FALSE(w.app->handoff.pending_leave);

  activate_target(*w.app, hit::VoiceChannel{"c_lounge"}, w.doc);
  w.backend->publish_kind(MediaKind::Camera);
  // The chime is reset to None before the leave, so the check after it shows that a leave coming
  // from another surface sets no chime.
  w.app->chimes.chime_cue = audio::ChimeCue::None;
  w.app->handoff.pending_leave = "another surface";
  // That sync writes exactly one change, "Leave call". It removes the local participant record and
  // unpublishes every media kind, including the camera published just before.
  EXPECT_EQ(w.changes_of([&] { sync(*w.app, w.doc); }), (std::vector<std::string>{"Leave call"}));
  EXPECT_FALSE(w.app->handoff.pending_leave);
  EXPECT_FALSE(w.app->call.in_call);
  EXPECT_FALSE(w.participant("c_lounge"));
  EXPECT_TRUE(w.backend->published().empty()) << "every kind is unpublished";
  EXPECT_EQ(w.app->chimes.chime_cue, audio::ChimeCue::None);
}

TEST(CallSteps, LeavingThroughTheCommandSurfaceEndsTheWindowsSideOfTheCall) {
  CallWindow w;
  activate_target(*w.app, hit::VoiceChannel{"c_lounge"}, w.doc);
  sync(*w.app, w.doc);
  ASSERT_TRUE(w.backend->is_published(MediaKind::Microphone));
  // The toolkit's action registry must hold the chat actions for run_action_spec to dispatch the
  // resource's "leave" action.
  vesk_ui::App toolkit("org.vesk.Chat");
  register_actions(toolkit);
  const std::optional<vesk_actions::Resource> call =
      w.app->resource_for(w.doc, "chat.call:c_lounge");
  ASSERT_TRUE(call);
  const vesk_actions::ActionSpec* leave = call->find_action("leave");
  ASSERT_NE(leave, nullptr);
  w.app->chimes.chime_cue = audio::ChimeCue::None;

  // The command surface writes the leave into the document on its own.
  EXPECT_EQ(vesk_ui::run_action_spec(*leave, {}, *w.app, w.doc, toolkit.action_registry()),
            (vesk_ui::ActionRun{true, std::nullopt}));
  // The action itself has already removed the participant record, before any sync has run.
  EXPECT_FALSE(w.participant("c_lounge"));
  // Because the record is already gone, the next sync writes no LeaveCall of its own. It still
  // ends the call locally, stops capture and plays the leave chime.
  EXPECT_TRUE(w.changes_of([&] { sync(*w.app, w.doc); }).empty()) << "no second LeaveCall";
  EXPECT_FALSE(w.app->call.in_call);
  EXPECT_TRUE(w.backend->published().empty()) << "every kind is unpublished";
  EXPECT_FALSE(w.app->media.mic_capture) << "the media stopped on the same frame";
  EXPECT_EQ(w.app->chimes.chime_cue, audio::ChimeCue::Leave);
}

TEST(CallSteps, ACallTakenOverFromAnotherCopyOutlivesThatCopysLeave) {
  CallWindow w;
  // The other copy's participant record, as replication brings it, and the call it handed over.
  doc::join_call(w.doc, "c_lounge", w.app->local_person.id);
  media::set_call_channel(w.app->call, "c_lounge");
  sync(*w.app, w.doc);
  // The other copy leaves as the hand-over ends: its LeaveCall takes the record they shared.
  doc::leave_call(w.doc, "c_lounge", w.app->local_person.id);
  sync(*w.app, w.doc);
  EXPECT_TRUE(w.app->call.in_call);
}

TEST(CallSteps, AChangedSharingStateIsPublishedOnceAndAsksForAFrame) {
  CallWindow w;
  activate_target(*w.app, hit::VoiceChannel{"c_lounge"}, w.doc);
  w.app->call.sharing = true;
  w.app->media.share_state_dirty = true;
  // Clearing redraw_requested first lets the check below show that publishing the new sharing
  // state asked for a frame.
  w.app->redraw_requested = false;
  EXPECT_EQ(w.changes_of([&] { sync(*w.app, w.doc); }),
            (std::vector<std::string>{"Start presenting"}));
  EXPECT_TRUE(w.participant("c_lounge")->sharing);
  EXPECT_FALSE(w.app->media.share_state_dirty);
  EXPECT_TRUE(w.app->redraw_requested);
  // The dirty flag was cleared by the first sync, so a second sync writes nothing.
  EXPECT_TRUE(w.changes_of([&] { sync(*w.app, w.doc); }).empty()) << "published once";
}

// One frame of an interactive window at 1280 x 800.
struct WindowFrame {
  // The window is an interactive app drawn into a 1280 × 800 frame using the default shot theme,
  // with test media pipelines in place of devices.
  WindowFrame() : app(testing::interactive_app()), frame(vesk_ui::shot_theme({}), {1280, 800}) {
    app->pipelines = media::testing::test_pipelines();
  }
  // Each frame runs sync, layout and draw in that order. The layout call must return false, and
  // the scene is flushed so its pixels can be read.
  void render() {
    frame.sync(*app);
    ASSERT_FALSE(frame.layout(*app));
    frame.draw(*app);
    frame.scene().flush();
  }
  std::unique_ptr<ChatApp> app;
  vesk_ui::ShotFrame frame;
};

TEST(CallSteps, TheCameraPreviewIsDrawnInTheCallPanelsLocalTileWhileTheCallRuns) {
  WindowFrame w;
  w.render();
  activate_target(*w.app, hit::VoiceChannel{"c_lounge"}, w.frame.document());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The camera stream starts without blocking, so frames are rendered for up to 10 seconds until
  // the self view has one.
  while (!w.app->self_view.has_stream() && std::chrono::steady_clock::now() < deadline) {
    w.render();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(w.app->self_view.has_stream());
  w.render();
  EXPECT_TRUE(w.app->media.camera_capture && w.app->media.mic_capture);

  // The call video's place: 50.5 % and 30 % into the window, 25 % by 23 % of it.
  const Rect video = w.app->self_view.widget_bounds();
  // The numbers trace the percentages in the comment above: 1280 × 0.505 = 646.4, 800 × 0.30 =
  // 240, 1280 × 0.25 = 320 and 800 × 0.23 = 184.
  EXPECT_NEAR(video.x0, 646.4, 1e-6);
  EXPECT_NEAR(video.y0, 240, 1e-6);
  EXPECT_NEAR(video.width(), 320, 1e-6);
  EXPECT_NEAR(video.height(), 184, 1e-6);

  // The preview covers the docked panel's local tile; at its centre it shows the picture's.
  const vesk_ui::Image& picture = *w.app->self_view.picture();
  // The surface is flushed before its raw bytes are read. The middle pixel lies height/2 rows of
  // stride bytes and width/2 pixels of 4 bytes into the data, and its bytes 2, 1 and 0 are taken
  // as red, green and blue.
  cairo_surface_flush(picture.surface());
  const unsigned char* px =
      cairo_image_surface_get_data(picture.surface()) +
      (picture.height() / 2) * cairo_image_surface_get_stride(picture.surface()) +
      (picture.width() / 2) * 4;
  const vesk_ui::Color want = vesk_ui::Color::from_bytes(px[2], px[1], px[0]);
  const Rect tile = floating_call_rect(*w.app);
  // The centre of the local tile is cut down to whole pixel coordinates before the scene is
  // sampled.
  const auto centre_x = static_cast<int>(tile.center().x),
             centre_y = static_cast<int>(tile.center().y);
  // Colours count as near when each of the three channels differs by less than 0.1, which leaves
  // room for scaling and blending.
  const auto near = [](vesk_ui::Color a, vesk_ui::Color b) {
    return std::abs(a.r - b.r) < 0.1 && std::abs(a.g - b.g) < 0.1 && std::abs(a.b - b.b) < 0.1;
  };
  EXPECT_TRUE(near(w.frame.scene().pixel(centre_x, centre_y), want));

  activate_target(*w.app, hit::CallLeave{}, w.frame.document());
  w.render();
  EXPECT_FALSE(w.app->self_view.has_stream());
  EXPECT_FALSE(w.app->media.camera_capture || w.app->media.mic_capture);
  // The same pixel is sampled after leaving, to show that the preview is gone and not merely still
  // matching by chance.
  EXPECT_FALSE(near(w.frame.scene().pixel(centre_x, centre_y), want)) << "no preview out of a call";
}

}  // namespace
}  // namespace chat::app
