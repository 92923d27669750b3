/*
 * Exercises the intent bus over a private dbus-daemon. Child spawns processes with stdout piped
 * and a controlled environment. PrivateSessionBus starts the daemon, reads its address and starts
 * helper peers bound to that address and a given DISPLAY. One test has two peers hand a call over
 * between them. Another has a real SDL window under Xvfb hand its ContinuityProbe call to a
 * claiming peer. The last checks that without a reachable bus nothing is offered and the call
 * stays. Tests skip when dbus-daemon, xdotool or a virtual display is missing.
 */
#include "vesk_ui/dbus_intent_bus.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "continuity_probe_widget.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"
#include "vesk_ui/intent_exchange.hpp"
#include "vesk_ui/sdl_window.hpp"
#include "window_driver.hpp"
#include "xvfb_support.hpp"

// The parent's environment is copied from environ into each child, minus the bus and display
// variables.
extern char** environ;

namespace vesk_ui {
namespace {

using namespace std::chrono_literals;
using testing::Fd;
using testing::read_until;
using testing::SpawnActions;
using testing::SteadyClock;

// A child process with an environment of its own whose output is read line by line; killed at
// the end of the scope if it still runs.
class Child {
 public:
  // If the pipe cannot be opened, pid_ stays -1 and started() reports false.
  Child(std::vector<std::string> args, const std::vector<std::string>& extra_env) {
    std::optional<posix_fd::Pipe> pipe = posix_fd::open_pipe(O_CLOEXEC);
    if (!pipe) return;
    out_ = std::move(pipe->read_end);
    SpawnActions fa;
    // The pipe's write end becomes the child's stdout (fd 1).
    posix_spawn_file_actions_adddup2(&fa.actions, pipe->write_end.get(), 1);
    std::vector<std::string> env;
    // The bus and the desktop are only what the test gives.
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      if (entry.starts_with("DBUS_SESSION_BUS_ADDRESS=") || entry.starts_with("DISPLAY=") ||
          entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("XDG_RUNTIME_DIR="))
        continue;
      env.push_back(entry);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    // envp and argv point into env and args, which stay alive through the spawn call.
    std::vector<char*> envp, argv;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp searches PATH for argv[0]. A failed spawn leaves pid_ at -1.
    if (posix_spawnp(&pid_, argv[0], &fa.actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child still running at destruction is sent SIGTERM and reaped.
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }

  // The next whole line of output, none when none came within `limit`.
  std::optional<std::string> line(std::chrono::milliseconds limit = 20s) {
    auto deadline = SteadyClock::now() + limit;
    while (true) {
      // A complete line already in the buffer is returned before anything more is read.
      if (std::size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      if (SteadyClock::now() >= deadline) return std::nullopt;
      std::string more = read_until(out_.get(), deadline, true);
      // Nothing more was read before the deadline, or the output ended, so there is no line.
      if (more.empty()) return std::nullopt;
      buffer_ += more;
    }
  }

  // The exit status; -1 when it had to be killed after `limit`.
  int wait(std::chrono::milliseconds limit = 20s) {
    auto deadline = SteadyClock::now() + limit;
    int status = 0;
    // Polls without blocking every 10 ms until the child has exited.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      // Returns with the child still running; pid_ is kept, so the destructor kills it.
      if (SteadyClock::now() > deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
    // The child is reaped, so pid_ is cleared and the destructor does not signal it.
    pid_ = -1;
    // Death by a signal also reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  Fd out_;
  std::string buffer_;
};

class PrivateSessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::on_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    // --print-address=1 writes the bus address to stdout, so the first line read is the address.
    // The socket is placed in the test's temp directory.
    daemon_ = std::make_unique<Child>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--print-address=1", "--address=unix:dir=" + dir_.path().string()},
        std::vector<std::string>{});
    std::optional<std::string> address = daemon_->line(10s);
    ASSERT_TRUE(address && !address->empty()) << "dbus-daemon gave no address";
    address_ = *address;
  }

  std::unique_ptr<Child> peer(const std::string& mode, const std::string& display,
                              int seconds = 20) {
    // Runs the VESK_UI_INTENT_PEER program with a mode and a lifetime in seconds, on this bus and
    // the given display only.
    return std::make_unique<Child>(
        std::vector<std::string>{VESK_UI_INTENT_PEER, mode, std::to_string(seconds)},
        std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + address_, "DISPLAY=" + display});
  }

  testing::TempDir dir_;
  std::unique_ptr<Child> daemon_;
  std::string address_;
};

TEST_F(PrivateSessionBus, TwoCopiesOfAProgramHandACallOver) {
  std::unique_ptr<Child> offering = peer("offer", ":7");
  std::optional<std::string> offered = offering->line();
  ASSERT_TRUE(offered && offered->starts_with("offered handoff-")) << offered.value_or("nothing");
  // The handoff id is everything after "offered ".
  const std::string id = offered->substr(std::strlen("offered "));

  // A copy on another desktop of the same user sees no offer.
  std::unique_ptr<Child> elsewhere = peer("claim", ":8", 2);
  // A claiming peer on the same display joins the call and exits with 0, and the offerer then
  // prints "left" with the same id.
  std::unique_ptr<Child> taking = peer("claim", ":7");
  EXPECT_EQ(taking->line(), "joined v1 from w1/v1");
  EXPECT_EQ(taking->wait(), 0);
  EXPECT_EQ(offering->line(), "left " + id);
  EXPECT_EQ(offering->wait(), 0);
  // The peer on display :8, limited to 2 seconds, must exit with 2 rather than 0.
  EXPECT_EQ(elsewhere->wait(), 2);
}

TEST_F(PrivateSessionBus, TheWindowHandsItsCallToTheCopyThatContinuesIt) {
  if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing::XvfbServer server;
  if (!server.ok()) GTEST_SKIP() << "no virtual display (" << server.problem() << ")";
  testing::ScopedEnv display("DISPLAY", server.display());
  testing::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address_);
  sdl::WindowSettings settings;
  settings.title = "handing-window";
  settings.width = 320;
  settings.height = 200;
  // The window uses the probe's application id, which the peers share.
  settings.application_id = testing::kProbeApp;
  // The widget starts with a running call for workspace w1 and channel v1.
  testing::ContinuityProbe widget(RealtimeCallContinuation{"w1", "v1", {true, true}, {}});
  crdt::Document doc;
  std::optional<std::string> joined;
  std::string failure = testing::drive_window(
      server.display(), settings.title,
      [&] {
        // run_window blocks while the window runs. An error becomes its message; success is an
        // empty string.
        std::optional<sdl::WindowError> error = sdl::run_window(settings, widget, doc, nullptr);
        return error ? error->message : std::string();
      },
      [] { return true; },
      [&](Window, testing::XClient&) -> std::string {
        std::unique_ptr<Child> taking = peer("claim", server.display());
        joined = taking->line();
        if (taking->wait() != 0) return "the other copy did not take the call over";
        // The window hears of it on the frame its bus wakes.
        std::this_thread::sleep_for(1s);
        return {};
      });
  ASSERT_EQ(failure, "");
  EXPECT_EQ(joined, "joined v1 from w1/v1");
  EXPECT_FALSE(widget.call);
  // Exactly five entries, in this order: published, claimed, taken over, left, ended.
  ASSERT_EQ(widget.log.size(), 5u);
  EXPECT_EQ(widget.log[0], "status Published");
  EXPECT_EQ(widget.log[1], "status Claimed");
  EXPECT_EQ(widget.log[2], "taken-over");
  EXPECT_TRUE(widget.log[3].starts_with("left handoff-")) << widget.log[3];
  EXPECT_EQ(widget.log[4], "ended");
}

TEST(SessionBus, WithoutOneNothingIsOfferedAndNothingFails) {
  testing::TempDir empty;
  {
    // Unsetting the bus address and pointing XDG_RUNTIME_DIR at an empty directory leaves no
    // session bus to find.
    testing::ScopedEnv no_address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    testing::ScopedEnv runtime("XDG_RUNTIME_DIR", empty.path().string());
    EXPECT_EQ(session_bus_address(), std::nullopt);
    EXPECT_EQ(connect_intent_bus(session_bus_address(), testing::kProbeApp, "x11::7", nullptr),
              nullptr);
  }
  // An address where no bus answers: the bus gives up and the call stays where it is.
  testing::ContinuityProbe widget(RealtimeCallContinuation{"w1", "v1", {true}, {}});
  crdt::Document doc;
  // The address names a socket in the empty directory, where nothing listens.
  IntentExchange exchange(
      testing::kProbeApp,
      connect_intent_bus("unix:path=" + empty.file("bus"), testing::kProbeApp, "x11::7", nullptr));
  // Keeps syncing and pumping for up to 10 s until the exchange drops its bus.
  ASSERT_TRUE(testing::wait_until(
      [&] {
        widget.sync(doc);
        exchange.pump(widget, doc);
        return !exchange.has_bus();
      },
      10s));
  // Further pumps after the bus is dropped must stay quiet.
  for (int i = 0; i < 3; ++i) exchange.pump(widget, doc);
  EXPECT_TRUE(widget.log.empty());
  EXPECT_TRUE(widget.call);
}

}  // namespace
}  // namespace vesk_ui
