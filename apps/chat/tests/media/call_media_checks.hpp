#pragma once
// What the end-to-end call tests check on the receiving side: the Opus packets its playback
// decoded, and a received camera picture against what the sender's test source draws.

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <vesk_ui/image.hpp>

#include "audio/capture.hpp"
#include "media/call_media.hpp"
#include "media/networked_backend.hpp"

namespace chat::media::testing {

// The networked backend bound to loopback on a free port.
inline std::unique_ptr<MediaBackend> loopback_backend() {
  p2p::EndpointConfig config;
  config.bind_addr = {asio::ip::make_address("127.0.0.1"), 0};
  return NetworkedMediaBackend::create(config);
}

// What the camera description draws, taken from a capture of its own.
inline std::vector<std::uint8_t> reference_picture(const audio::PipelineDescriptions& table) {
  using namespace std::chrono_literals;
  auto camera = audio::open_camera_capture(table, kCameraWidth, kCameraHeight);
  EXPECT_TRUE(camera);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (camera && std::chrono::steady_clock::now() < deadline) {
    if (auto picture = audio::pull_latest_video_frame(*camera)) return *picture;
    std::this_thread::sleep_for(5ms);
  }
  ADD_FAILURE() << "no reference picture";
  return {};
}

// Decoded audio buffers waiting in a test playback's sink "heard"; taking them empties it.
inline std::size_t heard_samples(CallMedia& media) {
  if (!media.playback) return 0;
  audio::GstElementPtr heard(gst_bin_get_by_name(GST_BIN(media.playback->pipeline()), "heard"));
  std::size_t n = 0;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(heard.get()), 0)) {
    gst_sample_unref(sample);
    ++n;
  }
  return n;
}

// The received 640 x 480 picture shows the reference's colours at the centre of each of the
// seven colour bars in the upper part of the picture.
inline void expect_colour_bars_match(const vesk_ui::Image& image,
                                     const std::vector<std::uint8_t>& reference) {
  ASSERT_EQ(image.width(), 640);
  ASSERT_EQ(image.height(), 480);
  ASSERT_EQ(reference.size(), 640u * 480u * 4u);
  cairo_surface_flush(image.surface());
  const unsigned char* pixels = cairo_image_surface_get_data(image.surface());
  const int stride = cairo_image_surface_get_stride(image.surface());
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

}  // namespace chat::media::testing
