// Two windows in one call over the networked backend on loopback, with test sources in place of
// the devices: each joins the voice conversation through its own target, each document is given
// the other's participant record and ticket as replication would bring them, and from then on
// only the windows' own frames run. Each hears the other and shows the other's camera.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "call_media_checks.hpp"
#include "call_window_support.hpp"
#include "doc/call_writers.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using media::testing::heard_samples;
using testing::CallWindow;

TEST(CallBetweenWindows, TwoWindowsHearAndSeeEachOther) {
  CallWindow anna(media::testing::loopback_backend(), {"u_anna", "Anna", "A", 1});
  CallWindow ben(media::testing::loopback_backend(), {"u_ben", "Ben", "B", 2});
  ASSERT_TRUE(anna.backend->is_networked() && ben.backend->is_networked());
  const std::string anna_ticket = *anna.backend->local_ticket();
  const std::string ben_ticket = *ben.backend->local_ticket();

  for (CallWindow* w : {&anna, &ben})
    activate_target(*w->app, hit::VoiceChannel{"c_lounge"}, w->doc);
  doc::join_call(anna.doc, "c_lounge", "u_ben");
  doc::set_call_ticket(anna.doc, "c_lounge", "u_ben", ben_ticket);
  doc::join_call(ben.doc, "c_lounge", "u_anna");
  doc::set_call_ticket(ben.doc, "c_lounge", "u_anna", anna_ticket);

  std::size_t anna_heard = 0, ben_heard = 0;
  const auto both_ways = [&] {
    return anna_heard > 0 && ben_heard > 0 && anna.app->media.camera_frames.contains("u_ben") &&
           ben.app->media.camera_frames.contains("u_anna");
  };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!both_ways() && std::chrono::steady_clock::now() < deadline) {
    sync(*anna.app, anna.doc);
    sync(*ben.app, ben.doc);
    anna_heard += heard_samples(anna.app->media);
    ben_heard += heard_samples(ben.app->media);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GT(ben_heard, 0u) << "Anna's Opus packets decoded in Ben's playback";
  EXPECT_GT(anna_heard, 0u) << "and Ben's in Anna's";
  EXPECT_EQ(anna.backend->connected.front(), ben_ticket);
  EXPECT_EQ(ben.backend->connected.front(), anna_ticket);
  ASSERT_TRUE(ben.app->media.camera_frames.contains("u_anna"));
  ASSERT_TRUE(anna.app->media.camera_frames.contains("u_ben"));
  EXPECT_EQ(ben.app->media.camera_frames.size(), 1u) << "only the other's camera is a remote one";
  media::testing::expect_colour_bars_match(*ben.app->media.camera_frames.at("u_anna"),
                                           media::testing::reference_picture(anna.app->pipelines));

  // Leaving ends Anna's media on her next frame; Ben's call goes on.
  activate_target(*anna.app, hit::CallLeave{}, anna.doc);
  sync(*anna.app, anna.doc);
  sync(*ben.app, ben.doc);
  EXPECT_FALSE(anna.app->media.mic_capture || anna.app->media.camera_capture ||
               anna.app->media.playback);
  EXPECT_TRUE(anna.app->media.camera_frames.empty());
  EXPECT_FALSE(anna.participant("c_lounge"));
  EXPECT_TRUE(ben.app->call.in_call);
  EXPECT_TRUE(ben.app->media.camera_frames.contains("u_anna")) << "kept until Ben's call ends";
}

}  // namespace
}  // namespace chat::app
