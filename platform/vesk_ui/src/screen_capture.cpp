/*
 * Starts a screen-capture request and lets the window poll it without blocking.
 * request_screen_capture builds a ScreenCastRequest, whose thread talks to the portal, and wraps
 * it in a ScreenCaptureChannel. The window calls try_receive while it draws; CaptureMailbox holds
 * the thread's answer under a mutex, and both deliver and end wake the window loop. When a node
 * arrives, the request moves out of the channel into a ScreenCastSession that travels with the
 * node, and closed() then reports whether the conversation has since ended. Destroying whichever
 * object owns the request cancels its GCancellable and joins the thread.
 */
#include "vesk_ui/screen_capture.hpp"

#include <utility>

#include "screen_cast_request.hpp"
#include "vesk_ui/sdl_window.hpp"

namespace vesk_ui::capture {

// Gives each CaptureEnd a short text for messages; Failed, and any value the switch does not list,
// falls out to "failed".
std::string_view describe(CaptureEnd end) {
  switch (end) {
    case CaptureEnd::NoBus:
      return "no session bus";
    case CaptureEnd::NoPortal:
      return "no screen-cast portal";
    case CaptureEnd::NoSources:
      return "the desktop offers none of the sources asked for";
    case CaptureEnd::Refused:
      return "refused";
    case CaptureEnd::Cancelled:
      return "cancelled";
    case CaptureEnd::NoStreams:
      return "the desktop handed over no stream";
    case CaptureEnd::TimedOut:
      return "the desktop did not answer in time";
    case CaptureEnd::SessionClosed:
      return "the session closed";
    case CaptureEnd::Failed:
      break;
  }
  return "failed";
}

namespace detail {

// The window looks at the channel only when it draws: an answer or an end wakes it.
void CaptureMailbox::deliver(std::uint32_t node) {
  {
    std::lock_guard lock(mutex_);
    // After the channel has closed, a late node is dropped, so take keeps returning the closure.
    if (!closed_) node_ = node;
  }
  sdl::wake_window_loop();
}

void CaptureMailbox::end(CaptureEnd why, std::string detail) {
  {
    std::lock_guard lock(mutex_);
    // With a node already delivered, the channel keeps handing out that node and only the session
    // is marked ended; without one, the first ending wins and later ones are ignored. Because
    // deliver and end each check the other under the lock, node_ and closed_ are never both set.
    if (node_) {
      session_ended_ = true;
    } else if (!closed_) {
      closed_ = ChannelClosed{why, std::move(detail)};
    }
  }
  sdl::wake_window_loop();
}

std::variant<NoAnswerYet, ChannelClosed, std::uint32_t> CaptureMailbox::take() {
  std::lock_guard lock(mutex_);
  // Nothing is cleared here, so repeated calls return the same answer.
  if (node_) return *node_;
  if (closed_) return *closed_;
  return NoAnswerYet{};
}

bool CaptureMailbox::session_ended() const {
  std::lock_guard lock(mutex_);
  return session_ended_;
}

ScreenCastRequest::ScreenCastRequest(const ScreenCaptureOptions& options,
                                     const ScreenCaptureSettings& settings)
    : stop_(g_cancellable_new()) {
  // options and settings are captured by value, so the thread keeps its own copies. mailbox_ and
  // stop_ are reached through this and must outlive the thread, which the destructor ensures by
  // joining.
  thread_ = std::thread([this, options, settings] {
    converse_with_portal(options, settings, stop_.get(), mailbox_);
  });
}

ScreenCastRequest::~ScreenCastRequest() {
  // Cancelling first makes the conversation's loop finish and release; only then can join return,
  // so mailbox_ and stop_ are still alive for the whole thread.
  g_cancellable_cancel(stop_.get());
  thread_.join();
}

}  // namespace detail

ScreenCastSession::ScreenCastSession() = default;
ScreenCastSession::ScreenCastSession(std::unique_ptr<detail::ScreenCastRequest> request)
    : request_(std::move(request)) {}
ScreenCastSession::ScreenCastSession(ScreenCastSession&&) noexcept = default;
ScreenCastSession& ScreenCastSession::operator=(ScreenCastSession&&) noexcept = default;
ScreenCastSession::~ScreenCastSession() = default;

bool ScreenCastSession::closed() const {
  // A default-constructed or moved-from session has no request and counts as closed.
  return !request_ || request_->mailbox().session_ended();
}

ScreenCaptureChannel::ScreenCaptureChannel() = default;
ScreenCaptureChannel::ScreenCaptureChannel(std::unique_ptr<detail::ScreenCastRequest> request)
    : request_(std::move(request)) {}
ScreenCaptureChannel::ScreenCaptureChannel(ScreenCaptureChannel&&) noexcept = default;
ScreenCaptureChannel& ScreenCaptureChannel::operator=(ScreenCaptureChannel&&) noexcept = default;
ScreenCaptureChannel::~ScreenCaptureChannel() = default;

ScreenCaptureReceive ScreenCaptureChannel::try_receive() {
  // A default-constructed or moved-from channel, or one whose node has already been handed out,
  // lands here.
  if (!request_) return ChannelClosed{CaptureEnd::Failed, "the channel is empty"};
  auto taken = request_->mailbox().take();
  if (auto* node = std::get_if<std::uint32_t>(&taken)) {
    // The session travels with the answer; the channel is empty from now on.
    return ScreenShare{*node, ScreenCastSession(std::move(request_))};
  }
  if (auto* closed = std::get_if<ChannelClosed>(&taken)) return std::move(*closed);
  return NoAnswerYet{};
}

ScreenCaptureChannel request_screen_capture(const ScreenCaptureOptions& options,
                                            const ScreenCaptureSettings& settings) {
  // The portal thread starts here; destroying the returned channel before an answer withdraws the
  // request.
  return ScreenCaptureChannel(std::make_unique<detail::ScreenCastRequest>(options, settings));
}

}  // namespace vesk_ui::capture
