// A screenshot from the command line as a person runs it: the program started, one scene
// rendered and its PNG written, timed from the start of the process to its exit, with the
// process's peak resident memory. The program's own start-up (fonts, the demo document, the
// pictures it waits for) is part of what is measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  bool ok = false;
  double seconds = 0;
  double peak_mib = 0;
};

Run render(const std::string& scene, const std::string& out) {
  std::vector<std::string> args = {VESK_CHAT_PROGRAM, "--screenshot", scene, "--output", out};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Run run;
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kibibytes on Linux
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void BM_ScreenshotFromProcessStart(benchmark::State& state, const char* scene) {
  const fs::path out = fs::temp_directory_path() / ("screenshot-bench-" + std::string(scene) + ".png");
  double peak = 0;
  for (auto _ : state) {
    const Run run = render(scene, out.string());
    if (!run.ok) {
      state.SkipWithError("the program did not write the shot");
      break;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_mib);
  }
  state.counters["peak_MiB"] = peak;
  std::error_code ignored;
  fs::remove(out, ignored);
}

// Each run is one process; the median of ten runs is the figure.
#define SCENE(label, name)                                      \
  BENCHMARK_CAPTURE(BM_ScreenshotFromProcessStart, label, name) \
      ->UseManualTime()                                         \
      ->Unit(benchmark::kMillisecond)                           \
      ->Iterations(1)                                           \
      ->Repetitions(10)                                         \
      ->ReportAggregatesOnly(true)

SCENE(compact, "compact");
SCENE(people, "people");
SCENE(attach, "attach");
SCENE(call, "call");
SCENE(share, "share");
SCENE(floating_call, "floating-call");

}  // namespace
