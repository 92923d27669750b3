// The call-video library on the pictures a call sends: camera 640 x 480 and screen 1280 x 960,
// encode and decode of one picture each, including the RGBA <-> I420 conversions. The pictures
// are videotestsrc's, the same pictures bench/reference/h264.sh hands to GStreamer's openh264
// elements: its moving ball (little changes, like a face on a plain wall) and its snow (every
// pixel new in every picture, the worst case).
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <vesk_callstream/h264_decoder.hpp>
#include <vesk_callstream/h264_encoder.hpp>
#include <vesk_callstream/video_stream.hpp>

namespace {

using namespace std::chrono_literals;
using vesk_callstream::Clock;
using Picture = std::vector<std::uint8_t>;

// Each test stream holds 60 pictures. The benchmarks below pick a picture by index modulo that
// count, so a run longer than 60 iterations repeats the same stream.
constexpr int kPictures = 60;

std::vector<Picture> test_pictures(const char* pattern, int width, int height) {
  gst_init(nullptr, nullptr);
  // For the ball at camera size the description reads "videotestsrc pattern=ball num-buffers=60 !
  // video/x-raw,format=RGBA,width=640,height=480 ! appsink name=sink sync=false". sync=false lets
  // the sink hand out buffers as fast as they are made, not at the pipeline clock's pace.
  const std::string description =
      std::string("videotestsrc pattern=") + pattern + " num-buffers=" + std::to_string(kPictures) +
      " ! video/x-raw,format=RGBA,width=" + std::to_string(width) +
      ",height=" + std::to_string(height) + " ! appsink name=sink sync=false";
  // No error pointer is passed, so a null pipeline is the only parse failure this code sees.
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (!pipeline) std::abort();
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::vector<Picture> pictures;
  // The pull returns null once the source has sent its 60 buffers and reached end of stream, which
  // ends the loop.
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    // The RGBA bytes are copied out of the mapped buffer before the sample is released. At 640 x
    // 480 that is 640 * 480 * 4 = 1,228,800 bytes per picture.
    pictures.emplace_back(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  // Fewer than 60 pictures means the pipeline stopped early, and the run aborts rather than
  // measure a shorter stream.
  if (pictures.size() != kPictures) std::abort();
  return pictures;
}

// The units of the pictures, encoded at 30 per second from an IDR.
std::vector<Picture> camera_units(const char* pattern, int width, int height) {
  auto encoder = vesk_callstream::H264Encoder::create(width, height, 30);
  std::vector<Picture> units;
  Clock::time_point t{};
  for (const auto& picture : test_pictures(pattern, width, height)) {
    // Timestamps run 0, 33, 66 ms and so on.
    units.push_back(encoder->encode(picture, t).value());
    t += 33ms;
  }
  return units;
}

void BM_CameraEncode(benchmark::State& state, const char* pattern) {
  const auto pictures = test_pictures(pattern, 640, 480);
  auto encoder = vesk_callstream::H264Encoder::create(640, 480, 30);
  Clock::time_point t{};
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    // The encoder keeps its state across iterations, so after the 60th picture it takes the first
    // as the next picture of the same stream. The time point is advanced before the call, so the
    // first picture is stamped 33 ms.
    auto unit = encoder->encode(pictures[i++ % pictures.size()], t += 33ms);
    bytes += unit.value().size();
    benchmark::DoNotOptimize(unit);
  }
  // This is the average encoded size: 120 iterations that produced 600,000 bytes in all give
  // 5,000.
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / state.iterations();
}
BENCHMARK_CAPTURE(BM_CameraEncode, ball_640x480, "ball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CameraEncode, snow_640x480, "snow")->Unit(benchmark::kMillisecond);

void BM_CameraDecode(benchmark::State& state, const char* pattern) {
  const auto units = camera_units(pattern, 640, 480);
  vesk_callstream::H264Decoder decoder;
  std::size_t i = 0;
  for (auto _ : state) {
    // Back at the first unit the stream starts again from its IDR.
    auto picture = decoder.decode(units[i++ % units.size()]);
    if (!picture.ok() || !picture.value()) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK_CAPTURE(BM_CameraDecode, ball_640x480, "ball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CameraDecode, snow_640x480, "snow")->Unit(benchmark::kMillisecond);

void BM_ScreenSend(benchmark::State& state, const char* pattern) {
  const auto pictures = test_pictures(pattern, 1280, 960);
  auto sender = vesk_callstream::VideoStreamSender::create(1280, 960, 30);
  Clock::time_point t{};
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    // Pictures are stamped 34 ms apart, just over a thirtieth of a second. The answer is a variant
    // that holds a Picture only when a chunk was sent.
    auto answer = sender->offer(pictures[i++ % pictures.size()], t += 34ms);
    if (!std::holds_alternative<Picture>(answer)) state.SkipWithError("nothing sent");
    if (auto* chunk = std::get_if<Picture>(&answer)) bytes += chunk->size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / state.iterations();
}
BENCHMARK_CAPTURE(BM_ScreenSend, ball_1280x960, "ball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScreenSend, snow_1280x960, "snow")->Unit(benchmark::kMillisecond);

void BM_ScreenReceive(benchmark::State& state, const char* pattern) {
  const auto pictures = test_pictures(pattern, 1280, 960);
  auto sender = vesk_callstream::VideoStreamSender::create(1280, 960, 30);
  std::vector<Picture> chunks;
  Clock::time_point t{};
  for (const auto& picture : pictures) {
    // All 60 chunks are made before timing. std::get throws if an offer returned anything but a
    // chunk.
    chunks.push_back(std::get<Picture>(sender->offer(picture, t += 34ms)));
  }
  vesk_callstream::VideoStreamReceiver receiver;
  std::size_t i = 0;
  for (auto _ : state) {
    auto shown = receiver.push(chunks[i++ % chunks.size()]);
    // Each pushed chunk must yield exactly one picture to show.
    if (shown.size() != 1) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK_CAPTURE(BM_ScreenReceive, ball_1280x960, "ball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScreenReceive, snow_1280x960, "snow")->Unit(benchmark::kMillisecond);

}  // namespace
