// The program's real window left alone on a virtual display with a workspace of 1,000 to
// 100,000 messages: the processor time the whole process takes while nobody touches it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <vesk_ui/persist.hpp>

#include "app/data_dir.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"
#include "window_scale_fixture.hpp"
#include "xvfb_support.hpp"

namespace {

using namespace std::chrono_literals;
using window_scale::check;

// User and system time of a process so far, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void write_data_dir(const std::filesystem::path& dir, int count, bool spread) {
  crdt::Document built = window_scale::load_workspace(count, spread);
  vesk_ui::persist::PersistOptions options;
  options.durable = false;
  vesk_ui::persist::DocumentStore store = vesk_ui::persist::open_migrating(
      crdt::ActorId::random(), options, chat::app::document_path(dir));
  check(store.document().merge(built).ok(), "the workspace does not merge into the store");
  check(!store.persist().has_value(), "the workspace is not written");
}

// Started, given time to open its file and draw, then watched for `kWatched` twice: while the
// focused composer's caret still blinks, and once it has stopped (it blinks for 10 s after the
// last key).
constexpr auto kSettle = 4s;
constexpr auto kWatched = 6s;
constexpr auto kCaretStill = 4s;

void BM_WindowIdleCpu(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool spread = state.range(1) != 0;
  if (!vesk_ui::testing::on_path("xdotool")) {
    state.SkipWithError("xdotool is not installed");
    return;
  }
  vesk_ui::testing::XvfbServer server("1280x800x24");
  if (!server.ok()) {
    state.SkipWithError(("no virtual display: " + server.problem()).c_str());
    return;
  }
  vesk_ui::testing::TempDir data;
  write_data_dir(data.path(), count, spread);
  double busy = 0;
  double blinking = 0;
  for (auto _ : state) {
    chat::app::testing::ProgramRun program(server.display(), data.path());
    check(program.started(), "the program did not start");
    check(chat::app::testing::find_program_window(server.display(), 60s).has_value(),
          "the program's window did not appear");
    std::this_thread::sleep_for(kSettle);
    const double start = cpu_seconds(program.pid());
    std::this_thread::sleep_for(kWatched);
    blinking = cpu_seconds(program.pid()) - start;
    std::this_thread::sleep_for(kCaretStill);
    const double still = cpu_seconds(program.pid());
    std::this_thread::sleep_for(kWatched);
    busy = cpu_seconds(program.pid()) - still;
  }
  const double watched = std::chrono::duration<double>(kWatched).count();
  state.counters["cpu_percent"] = 100.0 * busy / watched;
  state.counters["cpu_percent_caret_blinking"] = 100.0 * blinking / watched;
}
BENCHMARK(BM_WindowIdleCpu)
    ->ArgNames({"messages", "spread"})
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);

}  // namespace
