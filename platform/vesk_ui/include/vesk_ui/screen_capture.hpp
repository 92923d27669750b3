#pragma once
// Asking the desktop for a screen to share. The desktop's screen-cast portal is asked over the
// session bus on a thread of the request's own; the frame only ever looks at the answer channel,
// which never waits. The answer is the PipeWire node of the chosen screen or window, read with
// `pipewiresrc path={node}`, and the portal session that keeps that node alive.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesk_ui::capture {

namespace detail {
class ScreenCastRequest;
}

// What the person may pick, and whether the pointer is drawn into the pictures.
struct ScreenCaptureOptions {
  bool monitors = false;
  bool windows = false;
  bool embed_cursor = false;
};

// Where the request goes and how long the desktop may take to answer each step.
struct ScreenCaptureSettings {
  // A D-Bus address; none: the session bus of this login (DBUS_SESSION_BUS_ADDRESS, else
  // $XDG_RUNTIME_DIR/bus).
  std::optional<std::string> bus_address;
  std::chrono::milliseconds answer_timeout{60'000};
};

// Why a channel closed without an answer. Every one means "no screen"; the reason is for logs.
enum class CaptureEnd {
  NoBus,          // no session bus, or it could not be reached
  NoPortal,       // nobody on the bus answers for screen casting
  NoSources,      // the desktop offers none of the kinds of source asked for
  Refused,        // the person said no (the portal's response 1)
  Cancelled,      // the desktop ended the interaction another way (response 2)
  NoStreams,      // the desktop agreed but handed over no stream
  TimedOut,       // a step went unanswered for the whole answer timeout
  SessionClosed,  // the desktop closed the session, or the bus went away, before the answer
  Failed,         // any other error of the portal or the bus
};
std::string_view describe(CaptureEnd end);

// The desktop's screen-cast session. The node stays alive while it is held; dropping it closes
// the session on the desktop (taking a few milliseconds at most).
class ScreenCastSession {
 public:
  ScreenCastSession();
  explicit ScreenCastSession(std::unique_ptr<detail::ScreenCastRequest> request);
  ScreenCastSession(ScreenCastSession&&) noexcept;
  ScreenCastSession& operator=(ScreenCastSession&&) noexcept;
  ~ScreenCastSession();

  // The desktop ended the session (the person stopped sharing from the desktop, or the bus went
  // away); the node delivers no more pictures. Looks without waiting.
  bool closed() const;

 private:
  std::unique_ptr<detail::ScreenCastRequest> request_;
};

// The answer: the first stream's PipeWire node and the session it lives in.
struct ScreenShare {
  std::uint32_t node = 0;
  ScreenCastSession session;
};

struct NoAnswerYet {};
struct ChannelClosed {
  CaptureEnd why = CaptureEnd::Failed;
  std::string detail;
};
using ScreenCaptureReceive = std::variant<NoAnswerYet, ChannelClosed, ScreenShare>;

// The channel one request answers on, at most once.
class ScreenCaptureChannel {
 public:
  ScreenCaptureChannel();
  explicit ScreenCaptureChannel(std::unique_ptr<detail::ScreenCastRequest> request);
  ScreenCaptureChannel(ScreenCaptureChannel&&) noexcept;
  ScreenCaptureChannel& operator=(ScreenCaptureChannel&&) noexcept;
  // Dropping the channel before the answer withdraws the request (the desktop's dialog goes away).
  ~ScreenCaptureChannel();

  // Looks without waiting. The answer is handed out once; after it, and on an empty channel,
  // the channel reads as closed.
  ScreenCaptureReceive try_receive();

 private:
  std::unique_ptr<detail::ScreenCastRequest> request_;
};

// Starts asking the desktop; returns at once.
ScreenCaptureChannel request_screen_capture(const ScreenCaptureOptions& options,
                                            const ScreenCaptureSettings& settings = {});

}  // namespace vesk_ui::capture
