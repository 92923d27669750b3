#pragma once
// Another program on a test's X display that owns the clipboard: what pasting from another
// program meets.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_support.hpp"

namespace vesk_ui::testing {

// Another program on the display: it owns CLIPBOARD and gives its text, whatever its size, in
// pieces of `piece` bytes (the INCR protocol), one each time the requestor has taken the last.
class PiecewiseSelectionOwner {
 public:
  // thread_ is declared after text_ and piece_, so both are already initialised when the thread
  // starts reading them.
  PiecewiseSelectionOwner(const std::string& display, std::string text, std::size_t piece)
      : text_(std::move(text)), piece_(piece), thread_([this, display] { run(display); }) {}
  ~PiecewiseSelectionOwner() {
    // The loop checks stop_ once per pass, and each pass waits at most 20 ms, so the join returns
    // soon after.
    stop_ = true;
    thread_.join();
  }

  // Stays false, and this returns false after 10 s, if the display could not be opened or another
  // client holds CLIPBOARD.
  bool wait_until_owner() const {
    return wait_until([&] { return owning_.load(); }, 10s);
  }
  // Counts transfers closed by the zero-length end piece, not requests received.
  int handed_over() const { return handed_over_.load(); }

 private:
  // One INCR transfer in progress, matched by the requestor's window and property; sent is how
  // many bytes of text_ were already written.
  struct Transfer {
    Window requestor;
    Atom property;
    std::size_t sent = 0;
  };

  void run(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, window, CurrentTime);
    // XSetSelectionOwner reports nothing, so ownership is confirmed by asking the server.
    owning_ = XGetSelectionOwner(d, clipboard) == window;
    std::vector<Transfer> transfers;
    while (!stop_) {
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      // Sleeps in poll only when nothing is queued, so events are handled at once and stop_ is
      // seen within about 20 ms.
      if (XPending(d) == 0) ::poll(&fd, 1, 20);
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == SelectionRequest) {
          const XSelectionRequestEvent& r = event.xselectionrequest;
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = r.requestor;
          reply.xselection.selection = r.selection;
          reply.xselection.target = r.target;
          reply.xselection.time = r.time;
          reply.xselection.property = None;
          // Only UTF8_STRING is served; any other target, TARGETS included, gets property None,
          // which refuses the request.
          if (r.target == utf8) {
            // Without this mask the requestor's deletions of the property would not reach this
            // client as PropertyNotify.
            XSelectInput(d, r.requestor, PropertyChangeMask);
            const long size = static_cast<long>(text_.size());
            // Xlib takes format-32 data as an array of long, hence the long holding the size,
            // passed as one item.
            XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers.push_back({r.requestor, r.property});
            reply.xselection.property = r.property;
          }
          XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
          for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom)
              continue;
            // With a 10-byte text and 4-byte pieces, successive deletions give 4, 4, 2 and then 0
            // bytes.
            const std::size_t n = std::min(piece_, text_.size() - it->sent);
            XChangeProperty(d, it->requestor, it->property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data() + it->sent),
                            static_cast<int>(n));
            it->sent += n;
            // The zero-length write is the INCR end marker; erasing and then breaking at once
            // keeps the invalidated iterator unused.
            if (n == 0) {
              ++handed_over_;
              transfers.erase(it);
            }
            break;
          }
        }
      }
      // Sends the replies and property changes from this pass before the next wait.
      XFlush(d);
    }
    XDestroyWindow(d, window);
    XCloseDisplay(d);
  }

  std::string text_;
  std::size_t piece_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> owning_{false};
  std::atomic<int> handed_over_{0};
  std::thread thread_;
};

// Text whose every position is telling: a lost or repeated piece shows.
inline std::string text_of(std::size_t size) {
  std::string text;
  text.reserve(size);
  // Writes 0, 1, 2, … with a newline after every multiple of 13 and a space after each other
  // number, then cuts to exactly size bytes; since no number repeats, a dropped or doubled piece
  // changes the text.
  for (std::size_t i = 0; text.size() < size; ++i)
    text += std::to_string(i) + (i % 13 ? " " : "\n");
  text.resize(size);
  return text;
}

}  // namespace vesk_ui::testing
