#pragma once
// A call that shares its screen, run frame by frame in the window's order, and a desktop that
// answers capture requests the way a test scripts it.

#include <deque>
#include <memory>
#include <variant>
#include <vector>

#include "call_test_support.hpp"
#include "media/media_pump.hpp"
#include "media/screen_share.hpp"

namespace chat::media::testing {

// What the scripted desktop was asked and holds; shared with every channel and session it made.
struct DesktopScript {
  std::vector<vesk_ui::capture::ScreenCaptureOptions> asked;
  // Handed to the next look of an unanswered channel: a node, or the channel closing.
  std::deque<std::variant<std::uint32_t, vesk_ui::capture::ChannelClosed>> answers;
  int sessions_open = 0;
  bool sessions_ended = false;  // the desktop ended every session it gave out
};

class ScriptedSession final : public ScreenShareSession {
 public:
  explicit ScriptedSession(std::shared_ptr<DesktopScript> script) : script_(std::move(script)) {
    ++script_->sessions_open;
  }
  ~ScriptedSession() override { --script_->sessions_open; }
  bool closed() const override { return script_->sessions_ended; }

 private:
  std::shared_ptr<DesktopScript> script_;
};

class ScriptedChannel final : public ScreenAnswerChannel {
 public:
  explicit ScriptedChannel(std::shared_ptr<DesktopScript> script) : script_(std::move(script)) {}

  ScreenAnswer try_receive() override {
    if (answered_) {
      return vesk_ui::capture::ChannelClosed{vesk_ui::capture::CaptureEnd::Failed, "answered"};
    }
    if (script_->answers.empty()) return vesk_ui::capture::NoAnswerYet{};
    auto answer = std::move(script_->answers.front());
    script_->answers.pop_front();
    answered_ = true;
    if (auto* node = std::get_if<std::uint32_t>(&answer)) {
      return ScreenGrant{*node, std::make_unique<ScriptedSession>(script_)};
    }
    return std::get<vesk_ui::capture::ChannelClosed>(std::move(answer));
  }

 private:
  std::shared_ptr<DesktopScript> script_;
  bool answered_ = false;
};

inline ScreenCaptureRequester scripted_desktop(std::shared_ptr<DesktopScript> script) {
  return [script](const vesk_ui::capture::ScreenCaptureOptions& options) {
    script->asked.push_back(options);
    return std::make_unique<ScriptedChannel>(script);
  };
}

struct ShareRig : CallRig {
  explicit ShareRig(std::string user = "u_me",
                    std::unique_ptr<MediaBackend> inner = simulated_media_backend())
      : CallRig(std::move(user), std::move(inner)) {
    share.request_capture = scripted_desktop(desktop);
  }

  void join(const std::string& channel) {
    auto ctx = context();
    join_voice_channel(call, ctx, channel);
  }
  // The share-screen command.
  void press_share() {
    auto ctx = context();
    toggle_screen_share(call, media, share, handoff, ctx);
  }
  // The screen share's steps of one window frame, in the window's order, and the media pump.
  void frame(vesk_callstream::Clock::time_point now = vesk_callstream::Clock::now()) {
    auto ctx = context();
    poll_screen_share_request(call, media, share, handoff, ctx);
    watch_screen_share(call, media, share, *backend, now);
    publish_share_state_if_dirty(call, media, ctx);
    run_call_media(call, media, ctx, now);
  }
  // The SetScreenShare actions dispatched so far, as their sharing flags.
  std::vector<bool> published_sharing() const {
    std::vector<bool> flags;
    for (const auto& action : dispatched) {
      if (auto* set = std::get_if<actions::ChatAction::SetScreenShare>(&action.value)) {
        flags.push_back(set->sharing);
      }
    }
    return flags;
  }

  std::shared_ptr<DesktopScript> desktop = std::make_shared<DesktopScript>();
  ScreenShareState share;
  CallHandoff handoff;
};

}  // namespace chat::media::testing
