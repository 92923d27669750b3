#pragma once
// Starting, reading and stopping the helper programs that tests run, always bounded in time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <posix_fd/pipe.hpp>

extern char** environ;

namespace vesk_ui::testing {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

inline bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + tool;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The shared owned descriptor, under the name the test helpers use.
using Fd = posix_fd::UniqueFd;

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// This process's environment with `changes` applied (an empty value removes the variable).
inline std::vector<std::string> environment_with(
    const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!changes.contains(entry.substr(0, entry.find('=')))) env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  return env;
}

// argv/envp views of string vectors, for posix_spawn.
class CStrings {
 public:
  explicit CStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (auto& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Reads what arrives on `fd` until end of file or the deadline.
inline std::string read_until(int fd, SteadyClock::time_point deadline, bool stop_at_newline) {
  std::string out;
  char buf[4096];
  while (SteadyClock::now() < deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (stop_at_newline && out.find('\n') != std::string::npos) break;
  }
  return out;
}

// Waits for `pid` to end; after `grace` it is killed. Gives the wait status, -1 when killed.
inline int reap(pid_t pid, std::chrono::milliseconds grace) {
  auto deadline = SteadyClock::now() + grace;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (SteadyClock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return status;
}

struct CommandResult {
  int status = -1;  // exit status; -1 when it had to be killed or could not start
  std::string out;
};

// Runs a tool in `env`, bounded in time; its standard output is collected, its errors dropped.
inline CommandResult run_command(const std::vector<std::string>& args, std::vector<std::string> env,
                                 std::chrono::milliseconds limit = 5000ms) {
  std::optional<posix_fd::Pipe> pipe = posix_fd::open_pipe(O_CLOEXEC);
  if (!pipe) return {};
  SpawnActions fa;
  posix_spawn_file_actions_adddup2(&fa.actions, pipe->write_end.get(), 1);
  posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
  CStrings argv(args);
  CStrings envp(std::move(env));
  pid_t pid = -1;
  if (posix_spawnp(&pid, args.at(0).c_str(), &fa.actions, nullptr, argv.get(), envp.get()) != 0) {
    return {};
  }
  pipe->write_end = Fd();
  CommandResult result;
  result.out = read_until(pipe->read_end.get(), SteadyClock::now() + limit, false);
  int status = reap(pid, 1000ms);
  if (status >= 0 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Polls `done` every 10 ms until it holds or `limit` passes.
inline bool wait_until(const std::function<bool()>& done, SteadyClock::duration limit = 20s) {
  auto deadline = SteadyClock::now() + limit;
  while (!done()) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A helper program that runs until the end of its scope, then is asked to stop and waited for.
class ChildProcess {
 public:
  ChildProcess() = default;
  // Standard output goes to `stdout_fd` (-1: to `log_path`); errors go to `log_path`.
  ChildProcess(const std::vector<std::string>& args, std::vector<std::string> env,
               const std::string& log_path, int stdout_fd = -1) {
    SpawnActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa.actions, 2, log_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (stdout_fd >= 0) {
      posix_spawn_file_actions_adddup2(&fa.actions, stdout_fd, 1);
    } else {
      posix_spawn_file_actions_adddup2(&fa.actions, 2, 1);
    }
    CStrings argv(args);
    CStrings envp(std::move(env));
    if (posix_spawnp(&pid_, args.at(0).c_str(), &fa.actions, nullptr, argv.get(), envp.get()) !=
        0) {
      pid_ = -1;
    }
  }
  ChildProcess(ChildProcess&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
      stop();
      pid_ = std::exchange(o.pid_, -1);
    }
    return *this;
  }
  ~ChildProcess() { stop(); }

  bool started() const { return pid_ > 0; }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  // Sends `signal`, then waits up to `grace` before killing it.
  void stop(int signal = SIGTERM, std::chrono::milliseconds grace = 5000ms) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    reap(pid_, grace);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace vesk_ui::testing
