// The screen share on the real desktop parts, started by the test: a private session bus,
// PipeWire with its session manager and a live 1280 x 960 test screen, and a portal that hands
// that screen's node over. The program's own path runs unchanged: the share command, the
// portal's answer, pipewiresrc, the stream sender, the networked backend and the peer.
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "audio/gst_handles.hpp"
#include "audio/gst_runtime.hpp"
#include "desktop_share_support.hpp"
#include "pipewire_session.hpp"
#include "temp_dir.hpp"

namespace chat::media {
namespace {

using namespace std::chrono_literals;
using testing::Desktop;
using testing::frames_until;
using testing::granting;
using testing::loopback_backend;
using testing::sent_screen;
using testing::ShareRig;
using testing::use_pipewire_screen;
using vesk_ui::testing::PipeWireSession;
using vesk_ui::testing::PortalReply;
using vesk_ui::testing::PortalScript;
using vesk_ui::testing::PrivateBus;
using vesk_ui::testing::ScopedEnv;
using vesk_ui::testing::TestPortal;
using Clock = vesk_callstream::Clock;

// What videotestsrc draws at 1280 x 960, as the test screen does.
std::vector<std::uint8_t> reference_screen() {
  auto source = audio::launch_pipeline(
      "videotestsrc num-buffers=1 ! video/x-raw,format=RGBA,width=1280,height=960 ! "
      "appsink name=sink sync=false");
  if (!source) return {};
  audio::GstSamplePtr sample(
      gst_app_sink_try_pull_sample(GST_APP_SINK(source->sink()), 5 * GST_SECOND));
  if (!sample) return {};
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample.get());
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
  std::vector<std::uint8_t> bytes(map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
  return bytes;
}

// The full path on a live desktop with two loopback backends: a shares its screen, b must receive
// it, and a second press must close the portal session from this side.
TEST(ScreenShareDesktop, ASharedScreenReachesThePeerAndStoppingClosesTheDesktopSession) {
  Desktop desktop;
  ASSERT_TRUE(desktop.bus.ok()) << desktop.bus.problem();
  // PipeWire and its session manager start on the private bus. If a tool they need is missing, the
  // test is skipped rather than failed.
  PipeWireSession pipewire(desktop.bus);
  if (!pipewire.missing_tool().empty()) GTEST_SKIP() << pipewire.missing_tool();
  ASSERT_TRUE(pipewire.ok()) << pipewire.problem();
  // The portal grants the node of the live 1280 x 960 test screen, so the share command reaches a
  // real picture.
  TestPortal portal(desktop.bus.address(), granting(pipewire.screen_node()));
  ASSERT_TRUE(portal.ok()) << portal.problem();
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);

  // Both tickets are read before the backends are moved into the rigs, because a_backend and
  // b_backend are empty after the move.
  auto a_backend = loopback_backend();
  auto b_backend = loopback_backend();
  ASSERT_TRUE(a_backend && b_backend);
  const std::string a_ticket = *a_backend->local_ticket();
  const std::string b_ticket = *b_backend->local_ticket();
  ShareRig a("u_a", std::move(a_backend));
  ShareRig b("u_b", std::move(b_backend));
  use_pipewire_screen(a);
  a.call.audio_only = true;  // only the screen is video here
  a.join("v_call");
  b.join("v_call");
  // Each side adds the other with the other's ticket, so a's screen has somewhere to go and b
  // knows whose frames arrive.
  a.add_participant("v_call", "u_b", b_ticket);
  b.add_participant("v_call", "u_a", a_ticket);

  // The portal answers frames after the press, so both rigs are pumped until b holds a frame keyed
  // by "u_a". a's status is printed if that never happens.
  a.press_share();
  ASSERT_TRUE(frames_until({&a, &b}, [&] { return b.media.screen_frames.contains("u_a"); }))
      << "status: " << a.media.media_status.value_or("none");
  EXPECT_TRUE(a.call.sharing);
  EXPECT_TRUE(a.participant("v_call", "u_a")->sharing);
  EXPECT_TRUE(a.backend->is_published(MediaKind::ScreenSharing));
  // Exactly one portal session is open while the share runs.
  EXPECT_EQ(portal.record().sessions_open, 1);

  const auto& image = *b.media.screen_frames.at("u_a");
  ASSERT_EQ(image.width(), 1280);
  ASSERT_EQ(image.height(), 960);
  // An empty vector from reference_screen fails the size check below: 1280 * 960 * 4 = 4,915,200
  // bytes.
  const auto reference = reference_screen();
  ASSERT_EQ(reference.size(), 1280u * 960u * 4u);
  // The cairo surface is flushed before its raw bytes are read, so any pending drawing is in the
  // data.
  cairo_surface_flush(image.surface());
  const unsigned char* pixels = cairo_image_surface_get_data(image.surface());
  const int stride = cairo_image_surface_get_stride(image.surface());
  // The centre of each of the seven colour bars in the upper part of the picture.
  for (int bar = 0; bar < 7; ++bar) {
    // Bar centres: bar 0 gives x = 1280 / 14 = 91, bar 3 gives 7 * 1280 / 14 = 640, and bar 6
    // gives 13 * 1280 / 14 = 1188. y = 240 is a quarter of the way down the 960 rows.
    const int x = (2 * bar + 1) * 1280 / 14, y = 240;
    // The reference is packed RGBA with no row padding. The row is widened to size_t before
    // multiplying.
    const std::uint8_t* want = &reference[(static_cast<std::size_t>(y) * 1280 + x) * 4];
    // The received image is addressed through cairo's stride, which may be wider than 1280 * 4.
    const unsigned char* got = pixels + y * stride + x * 4;  // B, G, R, A
    // Reference channel c is R, G or B, and it is compared with byte 2 - c of the BGRA pixel. For
    // example, R is checked against got[2]. Each channel may differ by up to 24, and alpha is not
    // compared.
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(std::abs(int{got[2 - c]} - int{want[c]}), 24)
          << "bar " << bar << " channel " << c << ": " << int{got[2 - c]} << " vs " << int{want[c]};
    }
  }

  // A screen that delivers is never taken for one that shows nothing.
  a.frame(Clock::now() + 2 * kScreenFirstPictureLimit);
  // The frame is stamped twice the first-picture limit ahead, and the share must survive because
  // pictures have already arrived.
  EXPECT_TRUE(a.call.sharing) << a.media.media_status.value_or("none");

  // A second press stops the share.
  a.press_share();
  EXPECT_FALSE(a.call.sharing);
  EXPECT_FALSE(a.participant("v_call", "u_a")->sharing);
  EXPECT_FALSE(a.backend->is_published(MediaKind::ScreenSharing));
  // The portal closes the session asynchronously, so the test waits up to 5 s for its open count
  // to reach 0.
  EXPECT_TRUE(vesk_ui::testing::wait_until([&] { return portal.record().sessions_open == 0; }, 5s));
  // Exactly one close is recorded, and it came from this side.
  EXPECT_EQ(portal.record().session_closes, 1) << "closed by us, on the desktop";
}

// The desktop ends the session while pictures flow, and the share must stop without leaving the
// call.
TEST(ScreenShareDesktop, TheDesktopEndingALiveShareStopsIt) {
  Desktop desktop;
  ASSERT_TRUE(desktop.bus.ok()) << desktop.bus.problem();
  PipeWireSession pipewire(desktop.bus);
  if (!pipewire.missing_tool().empty()) GTEST_SKIP() << pipewire.missing_tool();
  ASSERT_TRUE(pipewire.ok()) << pipewire.problem();
  TestPortal portal(desktop.bus.address(), granting(pipewire.screen_node()));
  ASSERT_TRUE(portal.ok()) << portal.problem();
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);

  ShareRig a;
  use_pipewire_screen(a);
  a.join("v1");
  a.press_share();
  // The share must actually be sending before the desktop ends it.
  ASSERT_TRUE(frames_until({&a}, [&] { return sent_screen(a); }));
  // The portal closes its sessions from the desktop side. Up to 5 s of frames are allowed for a to
  // notice.
  portal.close_sessions();
  ASSERT_TRUE(frames_until(
      {&a}, [&] { return !a.call.sharing; }, 5s));
  // Both the capture pipeline and the desktop session are released.
  EXPECT_FALSE(a.media.screen_capture || a.media.screen_session);
  EXPECT_FALSE(a.participant("v1", "u_me")->sharing);
  // Sharing is published on and then off, nothing more.
  EXPECT_EQ(a.published_sharing(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(a.media.media_status);
  EXPECT_TRUE(a.call.in_call);
}

// The portal grants a node number that PipeWire's session is not expected to have. The share must
// end at the first-picture deadline.
TEST(ScreenShareDesktop, ANodeThatDoesNotExistEndsTheShareAtItsDeadline) {
  Desktop desktop;
  ASSERT_TRUE(desktop.bus.ok()) << desktop.bus.problem();
  PipeWireSession pipewire(desktop.bus);
  if (!pipewire.missing_tool().empty()) GTEST_SKIP() << pipewire.missing_tool();
  ASSERT_TRUE(pipewire.ok()) << pipewire.problem();
  // This node number is granted instead of the live screen's node.
  TestPortal portal(desktop.bus.address(), granting(4'000'000));
  ASSERT_TRUE(portal.ok()) << portal.problem();
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);

  ShareRig a;
  use_pipewire_screen(a);
  a.join("v1");
  a.press_share();
  // Frames run up to 10 s until the portal's answer turns sharing on.
  ASSERT_TRUE(frames_until(
      {&a}, [&] { return a.call.sharing; }, 10s));
  ASSERT_TRUE(a.media.screen_capture) << "pipewiresrc opens on any node";
  // The frame clock is passed explicitly, so the deadline is crossed without waiting for it in
  // real time. One second after `started` the share still runs, and at the limit plus one second
  // it must be over.
  const auto started = Clock::now();
  a.frame(started + 1s);
  EXPECT_TRUE(a.call.sharing);
  a.frame(started + kScreenFirstPictureLimit + 1s);
  EXPECT_FALSE(a.call.sharing);
  // The exact status shown when no picture came.
  EXPECT_EQ(a.media.media_status, "Screen sharing stopped: the screen sent no picture");
  EXPECT_EQ(a.published_sharing(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(vesk_ui::testing::wait_until([&] { return portal.record().sessions_open == 0; }, 5s));
  EXPECT_TRUE(a.call.in_call);
  // The microphone stays published, so only the screen share ended.
  EXPECT_TRUE(a.backend->is_published(MediaKind::Microphone));
}

// Both runtime directories point at an empty temporary directory and PIPEWIRE_REMOTE is scoped
// too, so the default screen pipeline has no PipeWire to reach. Each ScopedEnv lasts until the
// test returns.
TEST(ScreenShareDesktop, AScreenPipelineWithoutPipeWireEndsTheShareWithAStatus) {
  vesk_ui::testing::TempDir empty;
  ScopedEnv pipewire_dir("PIPEWIRE_RUNTIME_DIR", empty.path().string());
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", empty.path().string());
  ScopedEnv remote("PIPEWIRE_REMOTE", nullptr);
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);

  ShareRig a;
  // The program's own default screen pipeline is used, not a test source.
  a.pipelines.screen = audio::default_pipeline_descriptions().screen;
  a.join("v1");
  // The scripted answer is queued before the press, so the press itself takes the grant and
  // sharing is true at once.
  a.desktop->answers.push_back(42u);
  a.press_share();
  ASSERT_TRUE(a.call.sharing);
  ASSERT_TRUE(a.media.screen_capture) << "it parses; starting fails on its own thread";
  // The failure surfaces later from the pipeline's thread, so frames run up to 10 s for the share
  // to end.
  ASSERT_TRUE(frames_until(
      {&a}, [&] { return !a.call.sharing; }, 10s));
  EXPECT_TRUE(a.media.media_status && a.media.media_status->starts_with("Screen sharing stopped: "))
      << a.media.media_status.value_or("none");
  EXPECT_EQ(a.published_sharing(), (std::vector<bool>{true, false}));
  // The scripted desktop's count drops only when its ScriptedSession is destroyed, so the session
  // was let go.
  EXPECT_EQ(a.desktop->sessions_open, 0);
  EXPECT_TRUE(a.call.in_call);
}

// Answers that give no screen: the request ends, nothing is shared or said, the call goes on
// and the next press asks again.
TEST(ScreenShareDesktop, DesktopsThatGiveNoScreenLeaveTheCallGoingOn) {
  // bus = false aims the real capture request at a bus path that does not exist, instead of the
  // private bus.
  struct Case {
    const char* name;
    PortalScript script;
    bool bus = true;
  };
  // A default PortalScript is the case the table names "no streams".
  PortalScript no_streams;
  PortalScript refused;
  refused.start = PortalReply::Refuse;
  PortalScript cancelled;
  cancelled.select_sources = PortalReply::Cancel;
  PortalScript silent;
  // A start that is never answered ends through answer_timeout, which is 300 ms below, well inside
  // the 10 s wait.
  silent.start = PortalReply::Silent;
  const Case cases[] = {{"no streams", no_streams},
                        {"refused", refused},
                        {"cancelled", cancelled},
                        {"never answers", silent},
                        {"no bus", {}, false}};
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh bus and portal, so nothing from one answer carries into the next.
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << bus.problem();
    TestPortal portal(bus.address(), c.script);
    ASSERT_TRUE(portal.ok()) << portal.problem();
    ShareRig a;
    // The scripted desktop is replaced by the real desktop_screen_capture, talking to this case's
    // portal.
    a.share.request_capture =
        desktop_screen_capture({.bus_address = c.bus ? bus.address() : "unix:path=/nonexistent/bus",
                                .answer_timeout = 300ms});
    a.join("v1");
    a.press_share();
    // The request is pending right after the press.
    EXPECT_TRUE(a.share.screen_request);
    ASSERT_TRUE(frames_until(
        {&a}, [&] { return !a.share.screen_request; }, 10s));
    EXPECT_FALSE(a.call.sharing);
    EXPECT_FALSE(a.media.screen_capture || a.media.screen_session);
    // Nothing was ever published, not even a sharing-off.
    EXPECT_TRUE(a.published_sharing().empty());
    EXPECT_FALSE(a.media.media_status);
    EXPECT_TRUE(a.call.in_call);
    // The portal and bus of this case still exist here, and a new request must start.
    a.press_share();
    EXPECT_TRUE(a.share.screen_request) << "asked again";
  }
}

}  // namespace
}  // namespace chat::media
namespace chat::media {
namespace {

// The same name is set as node.name in the sink's stream properties and used to look the node up
// through PipeWire.
constexpr const char* kResizingName = "vesk-resizing-screen";

// A screen published by this process whose size can change while it is shared.
class ResizingScreen {
 public:
  // A live smpte videotestsrc feeds a capsfilter named "size" into a pipewiresink that provides a
  // Video/Source node. A failed parse leaves pipeline_ null, and ok() reports that.
  ResizingScreen()
      : pipeline_(audio::parse_pipeline(
            (std::string("videotestsrc is-live=true pattern=smpte ! capsfilter name=size "
                         "caps=video/x-raw,format=RGBA,width=1280,height=960,framerate=30/1 ! "
                         "pipewiresink mode=provide "
                         "stream-properties=\"props,media.class=Video/Source,node.name=") +
             kResizingName + "\"")
                .c_str())) {
    // Playing starts only when the parse succeeded.
    if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  }
  ~ResizingScreen() {
    // The pipeline is set to NULL in the destructor body, so the stream stops before the member
    // handle is released.
    if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }
  bool ok() const { return pipeline_ != nullptr; }

  // Looks up the capsfilter by its name "size" and replaces its caps. Format RGBA and 30/1 stay
  // the same, and only width and height change. The handles release the looked-up element and the
  // new caps.
  void resize(int width, int height) {
    audio::GstElementPtr filter(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "size"));
    audio::GstCapsPtr caps(gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, width, "height",
        G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr));
    g_object_set(filter.get(), "caps", caps.get(), nullptr);
  }

 private:
  audio::GstElementPtr pipeline_;
};

TEST(ScreenShareDesktop, AScreenThatChangesSizeKeepsSharingAtTheShareSize) {
  Desktop desktop;
  ASSERT_TRUE(desktop.bus.ok()) << desktop.bus.problem();
  PipeWireSession pipewire(desktop.bus);
  if (!pipewire.missing_tool().empty()) GTEST_SKIP() << pipewire.missing_tool();
  ASSERT_TRUE(pipewire.ok()) << pipewire.problem();
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);
  ResizingScreen screen;
  ASSERT_TRUE(screen.ok());
  // `node` is assigned inside the predicate. The wait lasts up to 10 s for PipeWire to list the
  // node.
  std::optional<std::uint32_t> node;
  ASSERT_TRUE(vesk_ui::testing::wait_until(
      [&] { return (node = pipewire.find_node(kResizingName)).has_value(); }, 10s));
  // The portal grants the resizing screen's node rather than the session's own test screen.
  TestPortal portal(desktop.bus.address(), granting(*node));
  ASSERT_TRUE(portal.ok()) << portal.problem();

  auto a_backend = loopback_backend();
  auto b_backend = loopback_backend();
  const std::string a_ticket = *a_backend->local_ticket();
  const std::string b_ticket = *b_backend->local_ticket();
  ShareRig a("u_a", std::move(a_backend));
  ShareRig b("u_b", std::move(b_backend));
  use_pipewire_screen(a);
  a.call.audio_only = true;
  a.join("v_call");
  b.join("v_call");
  a.add_participant("v_call", "u_b", b_ticket);
  b.add_participant("v_call", "u_a", a_ticket);
  a.press_share();
  ASSERT_TRUE(frames_until({&a, &b}, [&] { return b.media.screen_frames.contains("u_a"); }))
      << a.media.media_status.value_or("none");

  // The test screen's producer sends pictures of the new size without telling PipeWire of a new
  // format, so the pipeline may hand over pictures that are not 1280 x 960. Either the share goes
  // on at its own size or it ends with a status; the call goes on.
  screen.resize(800, 600);
  // A new picture at b shows up as a different Image pointer for "u_a". Frames run until 30 fresh
  // pictures arrive or a stops sharing. The result of frames_until is ignored, because both
  // outcomes are checked below.
  int fresh = 0;
  const vesk_ui::Image* last = b.media.screen_frames.at("u_a").get();
  frames_until(
      {&a, &b},
      [&] {
        const vesk_ui::Image* now = b.media.screen_frames.at("u_a").get();
        if (now != last) ++fresh, last = now;
        return fresh >= 30 || !a.call.sharing;
      },
      10s);
  // Whichever way it went, the last picture b holds is still at the share size.
  EXPECT_EQ(last->width(), 1280);
  EXPECT_EQ(last->height(), 960);
  // If the share went on, at least 30 fresh pictures are required. If it ended, it must have ended
  // with a status.
  if (a.call.sharing) {
    EXPECT_GE(fresh, 30);
  } else {
    EXPECT_TRUE(a.media.media_status &&
                a.media.media_status->starts_with("Screen sharing stopped: "));
    a.frame();  // the pump's stop is published on the next frame
    EXPECT_FALSE(a.participant("v_call", "u_a")->sharing);
    EXPECT_FALSE(a.backend->is_published(MediaKind::ScreenSharing));
    EXPECT_TRUE(
        vesk_ui::testing::wait_until([&] { return portal.record().sessions_open == 0; }, 5s));
  }
  // Both sides stay in the call either way.
  EXPECT_TRUE(a.call.in_call);
  EXPECT_TRUE(b.call.in_call);
}

}  // namespace
}  // namespace chat::media
