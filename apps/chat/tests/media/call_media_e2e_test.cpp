// Two call media stacks (backend, pipelines, pump) in one call over the networked backend on
// loopback, with test sources in place of the devices. The documents are separate: each side
// is given the other's participant record and ticket by hand, as replication would bring them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/gst_runtime.hpp"
#include "call_media_checks.hpp"
#include "call_test_support.hpp"
#include "media/media_pump.hpp"

namespace chat::media {
namespace {

using namespace std::chrono_literals;
using Clock = vesk_callstream::Clock;
using testing::CallRig;
using testing::expect_colour_bars_match;
using testing::heard_samples;
using testing::loopback_backend;

TEST(CallMediaEndToEnd, AudioAndCameraTravelBetweenTwoStacks) {
  ASSERT_TRUE(audio::init_gstreamer().chimes_enabled);
  auto a_backend = loopback_backend();
  auto b_backend = loopback_backend();
  ASSERT_TRUE(a_backend && b_backend);
  const std::string a_ticket = *a_backend->local_ticket();
  const std::string b_ticket = *b_backend->local_ticket();
  CallRig a("u_a", std::move(a_backend));
  CallRig b("u_b", std::move(b_backend));
  {
    auto ctx = a.context();
    join_voice_channel(a.call, ctx, "v_call");
  }
  {
    auto ctx = b.context();
    join_voice_channel(b.call, ctx, "v_call");
  }
  a.add_participant("v_call", "u_b", b_ticket);
  b.add_participant("v_call", "u_a", a_ticket);
  ASSERT_EQ(a.participant("v_call", "u_a")->ticket, a_ticket);

  std::size_t heard = 0;
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline && (heard == 0 || !b.media.camera_frames.contains("u_a"))) {
    for (CallRig* rig : {&a, &b}) {
      auto ctx = rig->context();
      run_call_media(rig->call, rig->media, ctx, Clock::now());
    }
    heard += heard_samples(b.media);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GT(heard, 0u) << "A's Opus packets decoded in B's playback";
  ASSERT_TRUE(b.media.playback);
  EXPECT_GT(b.media.playback->packet_clock(), 0u);
  ASSERT_TRUE(b.media.camera_frames.contains("u_a"));
  EXPECT_FALSE(b.media.camera_frames.contains("u_b"));

  expect_colour_bars_match(*b.media.camera_frames.at("u_a"),
                           testing::reference_picture(a.pipelines));
}

}  // namespace
}  // namespace chat::media
