#pragma once
// Where the answer to a screen-capture request comes from: the desktop's screen-cast portal in
// the program, a channel a test scripts in tests. Both look the same to the screen share: a
// channel polled without waiting, answered at most once with a PipeWire node and the desktop
// session that keeps it alive.

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

#include <vesk_ui/screen_capture.hpp>

namespace chat::media {

// The desktop's side of a share, held while sharing; dropping it ends the share on the desktop.
class ScreenShareSession {
 public:
  virtual ~ScreenShareSession() = default;
  // The desktop ended the share (the person stopped it there); looks without waiting.
  virtual bool closed() const = 0;
};

struct ScreenGrant {
  std::uint32_t node = 0;
  std::unique_ptr<ScreenShareSession> session;
};

using ScreenAnswer =
    std::variant<vesk_ui::capture::NoAnswerYet, vesk_ui::capture::ChannelClosed, ScreenGrant>;

class ScreenAnswerChannel {
 public:
  virtual ~ScreenAnswerChannel() = default;
  // Looks without waiting; after the answer, and once closed, it reads as closed.
  virtual ScreenAnswer try_receive() = 0;
};

// Starts one request and returns its channel at once.
using ScreenCaptureRequester = std::function<std::unique_ptr<ScreenAnswerChannel>(
    const vesk_ui::capture::ScreenCaptureOptions&)>;

// The desktop's portal, on the session bus unless `settings` names another.
ScreenCaptureRequester desktop_screen_capture(
    vesk_ui::capture::ScreenCaptureSettings settings = {});

}  // namespace chat::media
