/*
 * Adapts the desktop's screen-cast portal to the polled answer channel the screen share reads. The
 * returned requester keeps its settings and starts one portal request per call. Each poll turns a
 * portal share into a ScreenGrant, passes a closing through, and reads any other result as no
 * answer yet.
 */
#include "media/screen_answer.hpp"

#include <utility>

namespace chat::media {
namespace {

namespace capture = vesk_ui::capture;

class DesktopSession final : public ScreenShareSession {
 public:
  explicit DesktopSession(capture::ScreenCastSession session) : session_(std::move(session)) {}
  bool closed() const override { return session_.closed(); }

 private:
  capture::ScreenCastSession session_;
};

class DesktopChannel final : public ScreenAnswerChannel {
 public:
  explicit DesktopChannel(capture::ScreenCaptureChannel channel) : channel_(std::move(channel)) {}

  ScreenAnswer try_receive() override {
    capture::ScreenCaptureReceive got = channel_.try_receive();
    if (auto* share = std::get_if<capture::ScreenShare>(&got)) {
      // The node is copied and the portal session moved into the grant, so the desktop share lives
      // exactly as long as whoever holds the grant.
      return ScreenGrant{share->node, std::make_unique<DesktopSession>(std::move(share->session))};
    }
    if (auto* closed = std::get_if<capture::ChannelClosed>(&got)) return std::move(*closed);
    return capture::NoAnswerYet{};
  }

 private:
  capture::ScreenCaptureChannel channel_;
};

}  // namespace

ScreenCaptureRequester desktop_screen_capture(capture::ScreenCaptureSettings settings) {
  return [settings = std::move(settings)](const capture::ScreenCaptureOptions& options) {
    return std::make_unique<DesktopChannel>(capture::request_screen_capture(options, settings));
  };
}

}  // namespace chat::media
