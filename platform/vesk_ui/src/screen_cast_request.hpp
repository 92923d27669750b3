#pragma once
// One screen-capture request: the thread that talks to the desktop's portal and the mailbox it
// answers through. The frame's side only ever takes the mailbox's lock for a copy.

#include <gio/gio.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "vesk_ui/glib_ptr.hpp"
#include "vesk_ui/screen_capture.hpp"

namespace vesk_ui::capture::detail {

class CaptureMailbox {
 public:
  void deliver(std::uint32_t node);
  // Before an answer it closes the channel; after one it marks the session ended.
  void end(CaptureEnd why, std::string detail);

  // The node once delivered (the channel hands it out once, with the request itself).
  std::variant<NoAnswerYet, ChannelClosed, std::uint32_t> take();
  bool session_ended() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::uint32_t> node_;
  std::optional<ChannelClosed> closed_;
  bool session_ended_ = false;
};

// Runs the portal conversation on its own thread and GLib main context until the desktop
// closes the session or the request is dropped.
class ScreenCastRequest {
 public:
  ScreenCastRequest(const ScreenCaptureOptions& options, const ScreenCaptureSettings& settings);
  ScreenCastRequest(const ScreenCastRequest&) = delete;
  ScreenCastRequest& operator=(const ScreenCastRequest&) = delete;
  // Withdraws the request or closes the session, then joins the thread.
  ~ScreenCastRequest();

  CaptureMailbox& mailbox() { return mailbox_; }

 private:
  CaptureMailbox mailbox_;
  glib::ObjectPtr<GCancellable> stop_;
  std::thread thread_;
};

// The conversation itself; returns when it is over, after releasing everything it opened.
void converse_with_portal(const ScreenCaptureOptions& options,
                          const ScreenCaptureSettings& settings, GCancellable* stop,
                          CaptureMailbox& mailbox);

}  // namespace vesk_ui::capture::detail
