#pragma once
// Sharing the screen in a call. Asking the desktop and its answer are frames apart: the share
// command starts a request, every frame looks at its channel without waiting, and only a node
// opens the screen pipeline, creates the stream sender and publishes the screen. The media
// pump then sends the newest picture every frame.
//
// Each frame of the window, in this order: poll_screen_share_request and watch_screen_share
// early, publish_share_state_if_dirty after the document is seeded, run_call_media last.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/call_handoff.hpp"
#include "media/call_media.hpp"
#include "media/local_call.hpp"
#include "media/screen_answer.hpp"

namespace chat::media {

inline constexpr std::uint32_t kScreenWidth = 1280;
inline constexpr std::uint32_t kScreenHeight = 960;
// A screen pipeline that has shown no picture by then never will (a node that is gone).
inline constexpr std::chrono::seconds kScreenFirstPictureLimit{10};

// Everything a person may pick, with the pointer drawn in.
inline constexpr vesk_ui::capture::ScreenCaptureOptions kScreenCaptureOptions{
    .monitors = true, .windows = true, .embed_cursor = true};

struct PendingScreenRequest {
  std::unique_ptr<ScreenAnswerChannel> answers;
  std::optional<std::string> intent_id;  // set only for a call being handed over
};

struct ScreenShareState {
  ScreenCaptureRequester request_capture = desktop_screen_capture();
  // At most one request waits for the desktop.
  std::optional<PendingScreenRequest> screen_request;
  // Since when the open screen pipeline has been waiting for its first picture.
  std::optional<vesk_callstream::Clock::time_point> waiting_since;
};

// Asks the desktop for a screen. False, dropping the intent id, while a request is pending or
// without write permission.
bool request_screen_share(ScreenShareState& share, const vesk_ui::PermissionContext& permissions,
                          std::optional<std::string> intent_id);

// Takes the desktop's answer when there is one. A node starts sharing: always for a hand-over
// (then the intent handler answers it), otherwise only in a call, not yet sharing and with write
// permission. A refusal or a closed channel ends the request without a word, and aborts a
// hand-over.
void poll_screen_share_request(LocalCall& call, CallMedia& media, ScreenShareState& share,
                               CallHandoff& handoff, CallContext& ctx);

// Opens the screen pipeline for the node, creates the stream sender and publishes the screen.
// Nothing when the pipeline does not open; the sender may be missing when the library refuses.
void start_screen_share(CallMedia& media, ScreenShareState& share, CallContext& ctx,
                        std::uint32_t node, std::uint32_t width, std::uint32_t height);

// The share-screen command, only in a call: stops a share, or asks for one.
void toggle_screen_share(LocalCall& call, CallMedia& media, ScreenShareState& share,
                         CallHandoff& handoff, CallContext& ctx);

// Ends a share the desktop ended, whose pipeline failed, or whose pipeline has shown no picture
// within kScreenFirstPictureLimit; the change is published on the frame's publishing step.
void watch_screen_share(LocalCall& call, CallMedia& media, ScreenShareState& share,
                        MediaBackend& backend, vesk_callstream::Clock::time_point now);

// A changed sharing state goes into the document and the window is redrawn.
void publish_share_state_if_dirty(const LocalCall& call, CallMedia& media, CallContext& ctx);

}  // namespace chat::media
