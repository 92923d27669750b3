// One whole frame of the window (sync, layout, draw) while the expanded call stage covers it: 16
// in the call, four of them with 640 x 480 camera pictures and one sharing a 1280 x 960 screen.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vesk_ui/image.hpp>
#include <vesk_ui/shot_frame.hpp>
#include <vesk_ui/video_player.hpp>

#include "app/screenshot_scenes.hpp"
#include "doc/call_writers.hpp"
#include "doc/people.hpp"

namespace {

using chat::app::ChatApp;

// A decoded video picture with some structure in it, made drawable as the media pump does.
std::shared_ptr<const vesk_ui::Image> picture(int width, int height, std::uint8_t tint) {
  vesk_callstream::VideoPicture decoded{width, height, {}};
  decoded.rgba.resize(vesk_callstream::rgba_size(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &decoded.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = tint;
      p[3] = 255;
    }
  }
  return vesk_ui::image_from_video_picture(decoded);
}

void BM_ExpandedCallStageFrame(benchmark::State& state) {
  std::unique_ptr<ChatApp> app = chat::app::screenshot_app();
  vesk_ui::ShotFrame frame{vesk_ui::shot_theme({}), {1280, 800}};
  chat::app::apply_scene(*app, "call");
  frame.sync(*app);  // seeds the demo content: three are in the huddle already
  crdt::Document& doc = frame.document();
  for (int i = 0; i < 12; ++i) {
    const std::string id = "u_bench_" + std::to_string(i);
    chat::doc::put_person(doc, id, "Bench Person " + std::to_string(i), "BP", i,
                          chat::doc::PresenceStatus::Online);
    chat::doc::join_call(doc, "c_huddle", id);
    chat::doc::set_call_state(doc, "c_huddle", id, i % 3 == 0, i % 4 == 1, false, i % 5 == 2);
  }
  chat::doc::set_screen_share(doc, "c_huddle", "u_bench_0", true);
  for (const char* sender : {"u_maya", "u_bench_0", "u_bench_1", "u_bench_2"}) {
    app->media.camera_frames.insert_or_assign(sender, picture(640, 480, 90));
  }
  app->media.screen_frames.insert_or_assign("u_bench_0", picture(1280, 960, 160));
  auto run_frame = [&] {
    frame.sync(*app);
    if (frame.layout(*app)) std::abort();
    frame.draw(*app);
  };
  run_frame();
  if (app->call_participants["c_huddle"].size() != 15 || !app->call.expanded) std::abort();
  for (auto _ : state) run_frame();
}
BENCHMARK(BM_ExpandedCallStageFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
