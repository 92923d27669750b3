// A share that never got its screen, and what comes after it in the same run of the program:
// its capture is let go at once, so the next share, and the program's exit, do not wait the
// 30 s pipewiresrc gives a node that does not exist, nor reuse its PipeWire connection.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "audio/gst_runtime.hpp"
#include "audio/screen_capture.hpp"
#include "desktop_share_support.hpp"
#include "pipewire_session.hpp"

namespace chat::media {
namespace {

using namespace std::chrono_literals;
using testing::Desktop;
using testing::frames_until;
using testing::granting;
using testing::sent_screen;
using testing::ShareRig;
using testing::use_pipewire_screen;
using vesk_ui::testing::PipeWireSession;
using vesk_ui::testing::TestPortal;
using Clock = vesk_callstream::Clock;

constexpr std::uint32_t kMissingNode = 4'000'000;

TEST(ScreenShareDesktop, AShareRightAfterOneOfAMissingNodeShowsItsScreen) {
  struct Case {
    const char* name;
    bool restart_pipewire;  // as after a crash or an update of the desktop's PipeWire
  };
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);
  for (const Case& c : {Case{"same PipeWire", false}, Case{"PipeWire restarted", true}}) {
    SCOPED_TRACE(c.name);
    Desktop desktop;
    ASSERT_TRUE(desktop.bus.ok()) << desktop.bus.problem();
    std::optional<PipeWireSession> pipewire(std::in_place, desktop.bus);
    if (!pipewire->missing_tool().empty()) GTEST_SKIP() << pipewire->missing_tool();
    ASSERT_TRUE(pipewire->ok()) << pipewire->problem();
    std::optional<TestPortal> portal(std::in_place, desktop.bus.address(), granting(kMissingNode));
    ASSERT_TRUE(portal->ok()) << portal->problem();

    ShareRig a;
    use_pipewire_screen(a);
    a.join("v1");
    a.press_share();
    ASSERT_TRUE(frames_until(
        {&a}, [&] { return a.call.sharing; }, 10s));
    // Half a second of frames: the capture's start now waits for a stream that never comes.
    frames_until(
        {&a}, [] { return false; }, 500ms);
    a.frame(Clock::now() + kScreenFirstPictureLimit + 1s);
    ASSERT_FALSE(a.call.sharing);
    ASSERT_EQ(a.media.media_status, "Screen sharing stopped: the screen sent no picture");

    if (c.restart_pipewire) {
      pipewire.reset();
      pipewire.emplace(desktop.bus);
      ASSERT_TRUE(pipewire->ok()) << pipewire->problem();
    }
    portal.reset();
    portal.emplace(desktop.bus.address(), granting(pipewire->screen_node()));
    ASSERT_TRUE(portal->ok()) << portal->problem();

    a.press_share();
    EXPECT_TRUE(frames_until(
        {&a}, [&] { return sent_screen(a); }, 5s))
        << "status: " << a.media.media_status.value_or("none");
    EXPECT_TRUE(a.call.sharing);
    EXPECT_EQ(a.published_sharing(), (std::vector<bool>{true, false, true}));
  }
}

// What the program's exit waits for: the capture thread stops the captures it holds.
TEST(ScreenShareDesktop, ACaptureLetGoWhileItsStartWaitsStopsAtOnce) {
  Desktop desktop;
  ASSERT_TRUE(desktop.bus.ok()) << desktop.bus.problem();
  PipeWireSession pipewire(desktop.bus);
  if (!pipewire.missing_tool().empty()) GTEST_SKIP() << pipewire.missing_tool();
  ASSERT_TRUE(pipewire.ok()) << pipewire.problem();
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);
  const audio::PipelineDescriptions table = audio::default_pipeline_descriptions();

  // Let go before its stream began, and while it waits for the stream.
  for (const auto held : {0ms, 500ms}) {
    SCOPED_TRACE(held.count());
    std::optional<audio::ScreenCaptureThread> thread(std::in_place);
    auto capture = audio::open_screen_capture(*thread, table, kMissingNode, 1280, 960);
    ASSERT_TRUE(capture);
    std::this_thread::sleep_for(held);
    EXPECT_TRUE(std::holds_alternative<audio::CaptureStarting>(audio::capture_progress(*capture)));
    const auto let_go = Clock::now();
    capture.reset();
    EXPECT_LT(Clock::now() - let_go, 200ms) << "the frame does not wait for the stop";
    thread.reset();
    EXPECT_LT(Clock::now() - let_go, 3s);
  }
}

}  // namespace
}  // namespace chat::media
