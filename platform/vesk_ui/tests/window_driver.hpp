#pragma once
// Driving a window that runs on the test's own thread from a second one: find it on the
// virtual display, wait for its first frame, act on it, then ask it to close.

#include <SDL.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "xvfb_support.hpp"

namespace vesk_ui::testing {

inline void push_quit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// The X id of the visible window titled exactly `title`, polled for until `limit`. Each look is
// a new client of the display, and Xvfb refuses clients now and then when they come and go
// quickly: the looks are spaced.
inline std::optional<Window> find_window(const std::string& display, const std::string& title,
                                         SteadyClock::duration limit = 20s) {
  auto deadline = SteadyClock::now() + limit;
  while (true) {
    auto r = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, display);
    if (r.status == 0) return last_window_id(r.out);
    if (SteadyClock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

// Runs `open` (which returns an error text, or an empty one) on this thread while `drive` acts
// on the window titled `title` from another once `painted` says a frame was drawn. `drive`
// returns an empty text when all went well, else what failed; the window is asked to close
// either way.
inline std::string drive_window(const std::string& display, const std::string& title,
                                const std::function<std::string()>& open,
                                const std::function<bool()>& painted,
                                const std::function<std::string(Window, XClient&)>& drive) {
  std::atomic<bool> returned{false};
  std::string failure;
  std::thread driver([&] {
    std::optional<Window> window = find_window(display, title);
    if (!window) {
      failure = "the window did not appear within 20 s";
      push_quit();
      return;
    }
    XClient x(display);
    if (!wait_until(painted, 20s)) {
      failure = "the window painted no frame within 20 s";
    } else {
      failure = drive(*window, x);
    }
    if (!x.request_close(*window)) failure += "; could not ask the window to close";
    if (!wait_until([&] { return returned.load(); }, 20s)) {
      failure += "; the window did not close within 20 s of being asked";
      push_quit();
    }
  });
  std::string error = open();
  returned = true;
  driver.join();
  if (!error.empty()) failure += "; " + error;
  return failure;
}

}  // namespace vesk_ui::testing
