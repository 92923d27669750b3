#pragma once
// The program running on a display with its own data directory, for tests that drive its real
// window; killed if still running at the end of the scope.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_support.hpp"

namespace chat::app::testing {

using vesk_ui::testing::SteadyClock;

struct RunOptions {
  std::vector<std::string> args;  // after the program's name
  // "NAME=value" entries set on top of (and instead of) the test's own environment.
  std::vector<std::string> env;
  bool capture_stdout = false;  // readable with first_line(); otherwise /dev/null
};

class ProgramRun {
 public:
  using Options = RunOptions;

  ProgramRun(const std::string& display, const std::filesystem::path& data, Options options = {}) {
    std::vector<std::string> set = options.env;
    set.push_back("DISPLAY=" + display);
    set.push_back("SDL_VIDEODRIVER=x11");
    set.push_back("VESK_CHAT_DATA=" + data.string());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = name == "WAYLAND_DISPLAY=";
      for (const std::string& s : set) replaced = replaced || s.rfind(name, 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = VESK_CHAT_PROGRAM;
    std::vector<std::string> args = options.args;
    std::vector<char*> argv{program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    vesk_ui::testing::SpawnActions actions;
    // Its write end closes here once the program has its copy.
    std::optional<posix_fd::Pipe> pipe;
    if (options.capture_stdout) pipe = posix_fd::open_pipe(O_CLOEXEC);
    if (pipe) {
      out_ = std::move(pipe->read_end);
      posix_spawn_file_actions_adddup2(&actions.actions, pipe->write_end.get(), 1);
    } else if (!options.capture_stdout) {
      posix_spawn_file_actions_addopen(&actions.actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions.actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions.actions, nullptr, argv.data(), envp.data()) !=
        0) {
      pid_ = -1;
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // True once the program has ended with status 0 within the limit.
  bool wait_for_clean_exit(SteadyClock::duration limit) {
    int status = 0;
    const bool ended = vesk_ui::testing::wait_until(
        [&] {
          if (exited_) return true;
          if (waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
          return exited_;
        },
        limit);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // The first line the program printed (without its newline); empty when none came in time.
  std::string first_line(SteadyClock::duration limit) {
    if (out_.get() < 0) return {};
    std::string text = vesk_ui::testing::read_until(out_.get(), SteadyClock::now() + limit, true);
    return text.substr(0, text.find('\n'));
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  vesk_ui::testing::Fd out_;
};

// The program's window on `display`, once it has appeared within the limit. Each look is a new
// client of the display, which Xvfb refuses now and then when clients come and go quickly: the
// looks are spaced.
inline std::optional<Window> find_program_window(const std::string& display,
                                                 SteadyClock::duration limit) {
  using namespace std::chrono_literals;
  const auto deadline = SteadyClock::now() + limit;
  while (true) {
    auto r = vesk_ui::testing::run_tool({"xdotool", "search", "--name", "^vesk-chat$"}, display);
    if (r.status == 0) {
      if (auto id = vesk_ui::testing::last_window_id(r.out)) return id;
    }
    if (SteadyClock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

// Runs xdotool with `args` on `display`; true when it succeeded.
inline bool xdotool(const std::string& display, std::vector<std::string> args) {
  using namespace std::chrono_literals;
  args.insert(args.begin(), "xdotool");
  return vesk_ui::testing::run_tool(args, display, 10s).status == 0;
}

}  // namespace chat::app::testing
