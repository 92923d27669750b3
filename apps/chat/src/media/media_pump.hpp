#pragma once
// The call media pump, run once per frame on the main thread. In a call: connect the peers,
// send what the microphone, the camera and the shared screen produced since the last frame,
// then play and decode up to 64 received frames. Out of a call: end every pipeline and codec.
// Nothing here waits.

#include <cstdint>
#include <string_view>
#include <vector>

#include "media/call_media.hpp"
#include "media/local_call.hpp"

namespace chat::media {

// counter x frame length in whole milliseconds, saturating, as seconds and nanoseconds.
MediaTimestamp media_time(std::uint64_t counter, std::uint64_t frame_millis);

// Numbers the payload and hands it to the backend. False, with the status line set and the
// source stopped, when the payload exceeds the media limit or the counter is used up.
bool send_media_frame(LocalCall& call, CallMedia& media, MediaBackend& backend,
                      std::string_view sender, MediaKind kind, MediaTimestamp timestamp,
                      std::vector<std::uint8_t> payload);

// Drops the screen capture, the sender and the desktop's session and unpublishes the screen. Leaves
// `sharing` alone: every caller clears it first.
void stop_screen_share(CallMedia& media, MediaBackend& backend);

// The whole media step of a frame.
void run_call_media(LocalCall& call, CallMedia& media, CallContext& ctx,
                    vesk_callstream::Clock::time_point now);

// Out of a call: every pipeline, codec and received picture goes, the counter restarts.
void end_call_media(CallMedia& media, vesk_ui::VideoPlayer& self_view);

}  // namespace chat::media
