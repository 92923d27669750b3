#pragma once
// A private X display for window tests (Xvfb on a free display number) and the tools that act
// on it: xdotool for input, Xlib for closing a window as a window manager would and for reading
// its pixels.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process_support.hpp"
#include "scoped_env.hpp"

namespace vesk_ui::testing {

// Runs a tool with DISPLAY set, bounded in time.
inline CommandResult run_tool(const std::vector<std::string>& args, const std::string& display,
                              std::chrono::milliseconds limit = 5000ms) {
  return run_command(args, environment_with({{"DISPLAY", display}}), limit);
}

// The newest of the window ids xdotool printed, one per line; none when it printed none.
inline std::optional<unsigned long> last_window_id(const std::string& out) {
  std::size_t end = out.find_last_not_of("\n ");
  if (end == std::string::npos) return std::nullopt;
  std::size_t start = out.find_last_of('\n', end);
  return std::stoul(out.substr(start == std::string::npos ? 0 : start + 1));
}

// Xvfb on a display number it picks itself; stopped at the end of the scope.
class XvfbServer {
 public:
  // `screen` is WIDTHxHEIGHTxDEPTH; it must hold every window a test reads back whole.
  explicit XvfbServer(std::string screen = "1024x768x24") {
    if (!on_path("Xvfb")) {
      problem_ = "Xvfb is not installed";
      return;
    }
    // Servers started side by side can race for a display number; one that reported its number
    // but takes no clients is stopped and another one started.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (start(screen) && accepts_clients()) return;
      stop();
      display_.clear();
    }
    if (problem_.empty()) problem_ = "Xvfb took no clients on three displays";
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { stop(); }

  bool ok() const { return !display_.empty(); }
  const std::string& problem() const { return problem_; }
  const std::string& display() const { return display_; }

 private:
  bool accepts_clients() const {
    const auto deadline = SteadyClock::now() + 10s;
    while (SteadyClock::now() < deadline) {
      if (Display* d = XOpenDisplay(display_.c_str())) {
        XCloseDisplay(d);
        return true;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return false;  // the server gave up
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  bool start(const std::string& screen) {
    std::optional<posix_fd::Pipe> pipe = posix_fd::open_pipe(O_CLOEXEC);
    if (!pipe) {
      problem_ = "no pipe";
      return false;
    }
    SpawnActions fa;
    // Xvfb writes the display number to fd 3.
    posix_spawn_file_actions_adddup2(&fa.actions, pipe->write_end.get(), 3);
    posix_spawn_file_actions_addopen(&fa.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
    // Without -noreset the server resets whenever its last client leaves and drops the
    // connections that arrive meanwhile: tests whose clients come and go would see refusals.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &fa.actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      problem_ = "Xvfb could not be started";
      return false;
    }
    pipe->write_end = Fd();
    std::string number = read_until(pipe->read_end.get(), SteadyClock::now() + 20s, true);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
      problem_ = "Xvfb did not report a display within 20 s";
      return false;
    }
    display_ = ":" + number;
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    reap(pid_, 15s);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string problem_;
};

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
  void operator()(XImage* i) const { XDestroyImage(i); }
};

// A client connection for what a window manager would do.
class XClient {
 public:
  explicit XClient(const std::string& display) {
    // Xvfb refuses a connection now and then when clients come and go quickly.
    for (int attempt = 0; attempt < 5 && !display_; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(20ms);
      display_.reset(XOpenDisplay(display.c_str()));
    }
  }
  bool ok() const { return display_ != nullptr; }

  // Asks the window to close, as a window manager does for the close button.
  bool request_close(Window window) {
    if (!display_) return false;
    ignore_errors();
    Display* d = display_.get();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
    return sent != 0;
  }

  struct Geometry {
    int x = 0;  // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
  };
  // Where the window lies on the screen; none when it is gone.
  std::optional<Geometry> geometry(Window window) {
    if (!display_) return std::nullopt;
    ignore_errors();
    Display* d = display_.get();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child))
      return std::nullopt;
    return Geometry{x, y, attributes.width, attributes.height};
  }

  // 0xRRGGBB of one pixel of the window, none when it cannot be read.
  std::optional<unsigned long> pixel(Window window, int x, int y) {
    if (!display_) return std::nullopt;
    ignore_errors();
    std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display_.get(), window, x, y, 1, 1, AllPlanes, ZPixmap));
    if (!image) return std::nullopt;
    return XGetPixel(image.get(), 0, 0) & 0xFFFFFF;
  }

 private:
  // A window that went away between finding and using it must fail the call, not end the test
  // process: Xlib's default handler exits. The handler is the process's one, and SDL puts back
  // the handler it found after each of its own guarded steps (making a GL context for a new
  // window, say); one of those running on the window's thread while this client was made would
  // put the exiting handler back. So it is set again before every request that may fail.
  static void ignore_errors() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  DisplayPtr display_;
};

}  // namespace vesk_ui::testing
