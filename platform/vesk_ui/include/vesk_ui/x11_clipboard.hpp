#pragma once
// The X11 clipboard (the CLIPBOARD selection) on a connection and a thread of its own, both
// ways and at any size: texts too large for one property travel in pieces (the INCR protocol
// of the X selection conventions), which is how other programs hand over anything beyond a
// few kilobytes.
//
// The thread answers other programs' requests for the text this side owns while the window
// is busy, and a paste of what this side copied itself is answered at once, without asking
// the X server.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vesk_ui {

class X11Clipboard {
 public:
  // A paste longer than this is refused (nothing is pasted).
  static constexpr std::size_t kMaxText = 16u << 20;

  // None when the display (DISPLAY when empty) cannot be opened.
  static std::unique_ptr<X11Clipboard> open(const std::string& display = {});
  ~X11Clipboard();  // what this side owned is no longer offered
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // The clipboard's text as UTF-8; none when there is none, when its owner does not answer
  // within `limit` (the wait for each piece of a large text starts anew), or when it is
  // longer than kMaxText. Blocks the caller meanwhile.
  std::optional<std::string> get_text(std::chrono::milliseconds limit = std::chrono::seconds(2));
  // Takes the clipboard and offers `text` to every program that asks, until another one takes
  // it. Does not wait.
  void set_text(std::string text);

  struct Worker;

 private:
  explicit X11Clipboard(std::unique_ptr<Worker> worker);
  std::unique_ptr<Worker> worker_;
};

}  // namespace vesk_ui
