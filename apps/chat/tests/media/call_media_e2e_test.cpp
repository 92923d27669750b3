// Two call media stacks (backend, pipelines, pump) in one call over the networked backend on
// loopback, with test sources in place of the devices. The documents are separate: each side
// is given the other's participant record and ticket by hand, as replication would bring them.
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/gst_runtime.hpp"
#include "call_test_support.hpp"
#include "media/media_pump.hpp"
#include "media/networked_backend.hpp"

namespace chat::media {
namespace {

using namespace std::chrono_literals;
using Clock = vesk_callstream::Clock;
using testing::CallRig;

std::unique_ptr<MediaBackend> loopback_backend() {
  p2p::EndpointConfig config;
  config.bind_addr = {asio::ip::make_address("127.0.0.1"), 0};
  return NetworkedMediaBackend::create(config);
}

// What videotestsrc draws into A's camera, taken from the same description.
std::vector<std::uint8_t> reference_picture(const audio::PipelineDescriptions& table) {
  auto camera = audio::open_camera_capture(table, kCameraWidth, kCameraHeight);
  EXPECT_TRUE(camera);
  const auto deadline = Clock::now() + 10s;
  while (camera && Clock::now() < deadline) {
    if (auto picture = audio::pull_latest_video_frame(*camera)) return *picture;
    std::this_thread::sleep_for(5ms);
  }
  ADD_FAILURE() << "no reference picture";
  return {};
}

std::size_t heard_samples(CallMedia& media) {
  if (!media.playback) return 0;
  audio::GstElementPtr heard(gst_bin_get_by_name(GST_BIN(media.playback->pipeline()), "heard"));
  std::size_t n = 0;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(heard.get()), 0)) {
    gst_sample_unref(sample);
    ++n;
  }
  return n;
}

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

  const auto& image = *b.media.camera_frames.at("u_a");
  ASSERT_EQ(image.width(), 640);
  ASSERT_EQ(image.height(), 480);
  const auto reference = reference_picture(a.pipelines);
  ASSERT_EQ(reference.size(), 640u * 480u * 4u);
  cairo_surface_flush(image.surface());
  const unsigned char* pixels = cairo_image_surface_get_data(image.surface());
  const int stride = cairo_image_surface_get_stride(image.surface());
  // The centre of each of the seven colour bars in the upper part of the picture.
  for (int bar = 0; bar < 7; ++bar) {
    const int x = (2 * bar + 1) * 640 / 14, y = 120;
    const std::uint8_t* want = &reference[(static_cast<std::size_t>(y) * 640 + x) * 4];
    const unsigned char* got = pixels + y * stride + x * 4;  // B, G, R, A
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(std::abs(int{got[2 - c]} - int{want[c]}), 24)
          << "bar " << bar << " channel " << c << ": " << int{got[2 - c]} << " vs " << int{want[c]};
    }
  }
}

}  // namespace
}  // namespace chat::media
