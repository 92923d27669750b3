// The screen-capture path on real parts: how long the desktop's answer takes through the portal
// conversation, how long dropping a live session holds the calling thread, and how long the
// program's screen pipeline waits for its first 1280 x 960 picture from a PipeWire source.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <variant>

#include "pipewire_session.hpp"
#include "private_bus.hpp"
#include "scoped_env.hpp"
#include "screen_consumer.hpp"
#include "test_portal.hpp"
#include "vesk_ui/screen_capture.hpp"

namespace {

using namespace vesk_ui;
using namespace vesk_ui::testing;
using Clock = std::chrono::steady_clock;

constexpr capture::ScreenCaptureOptions kEverySource{
    .monitors = true, .windows = true, .embed_cursor = true};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// From the request to the answer seen by polling (as the frame polls, 0.1 ms apart here); the
// counter is the time dropping the session holds the caller.
void BM_PortalAnswer(benchmark::State& state) {
  PrivateBus bus;
  PortalScript script;
  script.streams = {42};
  TestPortal portal(bus.address(), script);
  if (!bus.ok() || !portal.ok()) {
    state.SkipWithError((bus.problem() + portal.problem()).c_str());
    return;
  }
  capture::ScreenCaptureSettings settings;
  settings.bus_address = bus.address();
  double close_seconds = 0;
  for (auto _ : state) {
    const auto asked = Clock::now();
    auto channel = capture::request_screen_capture(kEverySource, settings);
    capture::ScreenCaptureReceive answer = channel.try_receive();
    while (std::holds_alternative<capture::NoAnswerYet>(answer) && seconds_since(asked) < 10) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      answer = channel.try_receive();
    }
    state.SetIterationTime(seconds_since(asked));
    auto* share = std::get_if<capture::ScreenShare>(&answer);
    if (!share) {
      state.SkipWithError("the portal did not answer with a node");
      return;
    }
    const auto dropping = Clock::now();
    { capture::ScreenShare dropped = std::move(*share); }
    close_seconds += seconds_since(dropping);
  }
  state.counters["drop_ms"] =
      benchmark::Counter(close_seconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PortalAnswer)->UseManualTime()->Unit(benchmark::kMillisecond);

// From setting the screen pipeline to PLAYING to its first picture, on a source that is
// already running (as a shared screen is).
void BM_PipeWireFirstPicture(benchmark::State& state) {
  PrivateBus bus;
  ScopedEnv pipewire_dir("PIPEWIRE_RUNTIME_DIR", bus.runtime_dir().string());
  PipeWireSession pipewire(bus);
  if (!pipewire.ok()) {
    state.SkipWithError(pipewire.problem().c_str());
    return;
  }
  for (auto _ : state) {
    auto picture = first_screen_picture(pipewire.screen_node(), PipeWireSession::kScreenWidth,
                                        PipeWireSession::kScreenHeight, std::chrono::seconds(10));
    auto* got = std::get_if<ScreenPicture>(&picture);
    if (!got) {
      state.SkipWithError(std::get<std::string>(picture).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(got->waited).count());
  }
}
BENCHMARK(BM_PipeWireFirstPicture)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace
