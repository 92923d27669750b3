// Two copies of the program on one display and one private session bus: the call the first
// joined with its header's call button is taken over by a second copy started to continue it,
// and the first leaves it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vesk_ui/persist.hpp>
#include <vesk_ui/theme.hpp>

#include "app/data_dir.hpp"
#include "doc/readers.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::Fd;
using vesk_ui::testing::SteadyClock;
using vesk_ui::testing::TempDir;
using vesk_ui::testing::wait_until;
using vesk_ui::testing::XClient;

// A session bus of the test's own, ended with the test.
class PrivateBus {
 public:
  // The daemon's stdout is joined to the pipe's write end, so `--print-address=1` writes the bus
  // address there; stderr goes to /dev/null. If any step fails, the address stays empty, which the
  // test asserts against.
  PrivateBus() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    Fd out(fds[0]), write_end(fds[1]);
    vesk_ui::testing::SpawnActions actions;
    posix_spawn_file_actions_adddup2(&actions.actions, write_end.get(), 1);
    posix_spawn_file_actions_addopen(&actions.actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{
        "dbus-daemon", "--session",         "--nofork",
        "--nopidfile", "--print-address=1", "--address=unix:dir=" + dir_.path().string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions.actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    // The parent drops its own write end, so the daemon holds the only writer.
    write_end.close();
    // Waits at most 10 seconds for output; only the text before the first newline is kept as the
    // address.
    std::string line = vesk_ui::testing::read_until(out.get(), SteadyClock::now() + 10s, true);
    address_ = line.substr(0, line.find('\n'));
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // Ends the daemon with SIGTERM and reaps it; nothing is done when spawning failed (`pid_` is
  // -1).
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// Every window of the program on the display.
std::vector<Window> program_windows(const std::string& display) {
  std::vector<Window> out;
  auto r = vesk_ui::testing::run_tool({"xdotool", "search", "--name", "^vesk-chat$"}, display);
  if (r.status != 0) return out;
  std::istringstream lines(r.out);
  for (unsigned long id = 0; lines >> id;) out.push_back(id);
  return out;
}

// The program's window that is not `other`, once there is one.
std::optional<Window> another_window(const std::string& display, std::optional<Window> other) {
  std::optional<Window> found;
  wait_until(
      [&] {
        for (Window w : program_windows(display))
          if (w != other) found = w;
        return found.has_value();
      },
      40s);
  return found;
}

// True when the stored document lists anyone in the channel's call.
bool in_stored_call(const std::filesystem::path& data, const std::string& channel) {
  vesk_ui::persist::DocumentStore store =
      vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, document_path(data));
  return !doc::list_call_participants(store.document(), channel).empty();
}

TEST(CallHandoverBetweenPrograms, ASecondCopyStartedToContinueTheCallTakesItOver) {
  if (!vesk_ui::testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  if (!vesk_ui::testing::on_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  // Both 1280 x 800 windows side by side.
  vesk_ui::testing::XvfbServer server("2600x900x24");
  if (!server.ok()) GTEST_SKIP() << "no virtual display: " << server.problem();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon gave no address";
  const std::string& display = server.display();
  TempDir first_data, second_data, runtime;
  // Both copies share the private bus and one runtime directory, while each has its own data
  // directory; the camera sources are ranked out.
  const std::vector<std::string> env{
      "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "XDG_RUNTIME_DIR=" + runtime.path().string(),
      "GST_PLUGIN_FEATURE_RANK=v4l2src:NONE,pipewiresrc:NONE,libcamerasrc:NONE"};

  const vesk_ui::Theme theme = vesk_ui::Theme::dark();
  // The call button's point is the right edge less the inset and half the padding. It shows the
  // accent colour at y 30 only while in a call, which `in_call` reads.
  const int button_x = static_cast<int>(1280 - theme.pane_inset - theme.padding / 2);
  const unsigned long accent = theme.accent.to_rgb();
  XClient x(display);
  ASSERT_TRUE(x.ok());
  const auto in_call = [&](Window w) { return x.pixel(w, button_x, 30) == accent; };
  const auto painted = [&](Window w) {
    return wait_until([&] { return x.pixel(w, 640, 760).value_or(0) != 0; }, 30s);
  };

  {
    ProgramRun first(display, first_data.path(), {{}, env});
    ASSERT_TRUE(first.started());
    const std::optional<Window> a = another_window(display, std::nullopt);
    ASSERT_TRUE(a) << "the first window did not appear";
    ASSERT_TRUE(testing::xdotool(display, {"windowmove", std::to_string(*a), "0", "0"}));
    ASSERT_TRUE(painted(*a));
    ASSERT_TRUE(testing::xdotool(display, {"mousemove", "--window", std::to_string(*a),
                                           std::to_string(button_x), "30", "click", "1"}));
    ASSERT_TRUE(wait_until([&] { return in_call(*a); }, 30s)) << "the first copy did not join";

    // `--continue-call` asks the second copy to take over the call the first one is in.
    ProgramRun second(display, second_data.path(), {{"--continue-call"}, env});
    ASSERT_TRUE(second.started());
    const std::optional<Window> b = another_window(display, a);
    ASSERT_TRUE(b) << "the second window did not appear";
    ASSERT_TRUE(testing::xdotool(display, {"windowmove", std::to_string(*b), "1300", "0"}));
    ASSERT_TRUE(painted(*b));

    EXPECT_TRUE(wait_until([&] { return in_call(*b); }, 30s))
        << "the second copy did not take the call over";
    // The hand-over counts only if the first copy's button also loses the accent, not just if the
    // second one gains it.
    EXPECT_TRUE(wait_until([&] { return !in_call(*a); }, 30s)) << "the first copy stayed in it";
    EXPECT_TRUE(in_call(*b)) << "the second copy keeps the call";

    for (Window w : {*a, *b}) ASSERT_TRUE(x.request_close(w));
    EXPECT_TRUE(first.wait_for_clean_exit(30s));
    EXPECT_TRUE(second.wait_for_clean_exit(30s));
  }
  // The first copy left the call in its own document as the hand-over ended.
  EXPECT_FALSE(in_stored_call(first_data.path(), "c_lounge"));
}

}  // namespace
}  // namespace chat::app
