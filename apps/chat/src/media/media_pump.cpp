/*
 * Drives each local source through capture, encoding and send_media_frame, and drives every polled
 * frame through a participant filter and a freshness filter to playback or a per-sender decoder.
 * All state lives in CallMedia: the captures, the codecs, the retry timers, one sequence counter
 * shared by the three kinds, and, for each sender, the last accepted sequence of each kind. A
 * device that fails to open, or that stops with an error, marks its retry timer failed and is
 * opened again once the timer is due. end_call_media resets the counter to 0, so the first frame
 * of the next call carries sequence 0 at time 0, which receivers treat as a restart.
 */
#include "media/media_pump.hpp"

#include <limits>

#include <vesk_ui/video_player.hpp>

#include "audio/capture_progress.hpp"

namespace chat::media {
namespace {

// Also serves as the saturated millisecond count in media_time; a counter at this value stops all
// sending.
constexpr std::uint64_t kLastSequence = std::numeric_limits<std::uint64_t>::max();

std::string oversized_text(MediaKind kind, std::size_t length) {
  return std::string(media_kind_display_name(kind)) + " stopped: encoded frame (" +
         std::to_string(length) + " bytes) exceeds Chat's " + std::to_string(kMaxMediaPayload) +
         " byte media limit";
}

// Clears `sharing` before calling stop_screen_share, which requires its callers to do so, and
// marks the share state as changed.
void stop_sharing(LocalCall& call, CallMedia& media, MediaBackend& backend) {
  call.sharing = false;
  stop_screen_share(media, backend);
  media.share_state_dirty = true;
}

void drop_camera(CallMedia& media, vesk_ui::VideoPlayer* self_view) {
  media.camera_capture.reset();
  media.camera_encoder.reset();
  // The self view shows the camera only while it runs.
  if (self_view && self_view->has_stream()) self_view->clear();
}

// A device that opened but cannot stream has posted an error; it produces nothing more.
bool stopped_with_error(audio::CapturePipeline& capture) {
  return std::holds_alternative<audio::CaptureFailed>(audio::capture_progress(capture));
}

bool is_participant(const std::vector<doc::CallParticipant>& participants, std::string_view user) {
  for (const auto& participant : participants) {
    if (participant.user == user) return true;
  }
  return false;
}

void pump_microphone(LocalCall& call, CallMedia& media, CallContext& ctx,
                     vesk_callstream::Clock::time_point now) {
  // A muted or deafened user, or one without write permission, holds no microphone, and its retry
  // timer is cleared too.
  if (call.muted || call.deafened || !can_write(ctx.permissions)) {
    media.mic_capture.reset();
    media.mic_retry.reset();
    return;
  }
  if (!media.mic_capture && media.mic_retry.due(now)) {
    media.mic_capture = audio::open_microphone_capture(ctx.pipelines);
    if (!media.mic_capture) media.mic_retry.failed(now);
  }
  if (!media.mic_capture) return;
  auto packets = audio::drain_microphone_packets(*media.mic_capture);
  if (packets.empty()) {
    // A microphone that opened but cannot stream goes, and waits like one that did not open.
    if (stopped_with_error(*media.mic_capture)) {
      media.mic_capture.reset();
      media.mic_retry.failed(now);
    }
    return;
  }
  media.mic_retry.reset();
  for (auto& packet : packets) {
    // Each packet takes its time from the counter before send_media_frame advances it: at sequence
    // 5 the time is 5 x kMicrophoneFrameMillis.
    const auto at = media_time(media.media_sequence, kMicrophoneFrameMillis);
    if (!send_media_frame(call, media, ctx.backend, ctx.local_user, MediaKind::Microphone, at,
                          std::move(packet))) {
      // A refused send means the microphone was stopped or the counter is used up, so the rest of
      // the batch is dropped.
      break;
    }
  }
}

void pump_camera(LocalCall& call, CallMedia& media, CallContext& ctx,
                 vesk_callstream::Clock::time_point now) {
  // An audio-only or read-only call holds no camera, and the self view is cleared.
  if (call.audio_only || !can_write(ctx.permissions)) {
    drop_camera(media, &ctx.self_view);
    media.camera_retry.reset();
    return;
  }
  if (!media.camera_capture && media.camera_retry.due(now)) {
    media.camera_capture = audio::open_camera_capture(ctx.pipelines, kCameraWidth, kCameraHeight);
    // The encoder only exists beside an open camera.
    media.camera_encoder = media.camera_capture ? vesk_callstream::H264Encoder::create(
                                                      kCameraWidth, kCameraHeight, kVideoFps)
                                                : std::nullopt;
    if (!media.camera_capture) media.camera_retry.failed(now);
  }
  // Both are required; the encoder is created only alongside a capture.
  if (!media.camera_capture || !media.camera_encoder) return;
  auto picture = audio::pull_latest_video_frame(*media.camera_capture);
  if (!picture) {
    if (stopped_with_error(*media.camera_capture)) {
      drop_camera(media, &ctx.self_view);
      media.camera_retry.failed(now);
    }
    return;
  }
  media.camera_retry.reset();
  auto encoded = media.camera_encoder->encode(*picture, now);
  // A failed encode, or one that produced no bytes, sends nothing this step.
  if (!encoded.ok() || encoded.value().empty()) return;
  // The self view is fed before the send and does not depend on its result.
  ctx.self_view.feed(encoded.value());
  send_media_frame(call, media, ctx.backend, ctx.local_user, MediaKind::Camera,
                   media_time(media.media_sequence, kVideoFrameMillis), std::move(encoded.value()));
}

void pump_screen(LocalCall& call, CallMedia& media, CallContext& ctx,
                 vesk_callstream::Clock::time_point now) {
  // Nothing happens until both a screen capture and a sender exist.
  if (!media.screen_capture || !media.screen_sender) return;
  auto picture = audio::pull_latest_video_frame(*media.screen_capture);
  if (!picture) return;
  auto answer = media.screen_sender->offer(*picture, now);
  // A chunk is sent; a FrameError ends the share and puts its text on the status line; any other
  // answer sends nothing.
  if (auto* chunk = std::get_if<std::vector<std::uint8_t>>(&answer)) {
    send_media_frame(call, media, ctx.backend, ctx.local_user, MediaKind::ScreenSharing,
                     media_time(media.media_sequence, kVideoFrameMillis), std::move(*chunk));
  } else if (auto* error = std::get_if<vesk_callstream::FrameError>(&answer)) {
    media.media_status = "Screen sharing stopped: " + error->text();
    stop_sharing(call, media, ctx.backend);
  }
}

// Whether the frame is newer than the last accepted one of its sender and kind; a frame at
// sequence 0 and time 0 restarts the sender's stream. Records what it accepts (a frame is
// only refused where an entry exists, so the entry made here is always used).
bool accept_fresh(CallMedia& media, const MediaFrame& frame) {
  // try_emplace creates the sender's entry when the sender is first seen; the slot for each kind
  // starts empty, so the first frame of each kind is accepted.
  std::optional<std::uint64_t>& last = media.frame_freshness.try_emplace(frame.sender)
                                           .first->second[static_cast<std::size_t>(frame.kind)];
  const bool restart = frame.sequence == 0 && frame.timestamp == MediaTimestamp{};
  // Example: with 7 recorded, sequence 7 is refused and 8 is accepted; sequence 0 at time 0 is
  // accepted even after 100 and records 0.
  if (!restart && last && frame.sequence <= *last) return false;
  last = frame.sequence;
  return true;
}

void play_or_decode(const LocalCall& call, CallMedia& media, CallContext& ctx, MediaFrame& frame,
                    vesk_callstream::Clock::time_point now) {
  switch (frame.kind) {
    case MediaKind::Microphone:
      // When the user is deafened, received audio is not played.
      if (call.deafened) return;
      // Playback opens lazily on the first audio frame, paced by its retry timer.
      if (!media.playback && media.playback_retry.due(now)) {
        media.playback = audio::open_audio_playback(ctx.pipelines);
        if (media.playback) {
          media.playback_retry.reset();
        } else {
          media.playback_retry.failed(now);
        }
      }
      if (media.playback) media.playback->push_audio_packet(frame.payload);
      return;
    case MediaKind::Camera: {
      // One decoder per sender, created on that sender's first camera frame and kept for its later
      // frames.
      auto decoded = media.decoders.try_emplace(frame.sender).first->second.decode(frame.payload);
      // A failed decode, or one that yields no picture, keeps the image shown last.
      if (!decoded.ok() || !decoded.value()) return;
      if (auto image = vesk_ui::image_from_video_picture(*decoded.value())) {
        media.camera_frames.insert_or_assign(frame.sender, std::move(image));
      }
      return;
    }
    case MediaKind::ScreenSharing: {
      // Screen chunks go to a receiver for each sender; only the last picture that a push
      // completes is shown.
      auto pictures = media.receivers.try_emplace(frame.sender).first->second.push(frame.payload);
      if (pictures.empty()) return;
      if (auto image = vesk_ui::image_from_video_picture(pictures.back())) {
        media.screen_frames.insert_or_assign(frame.sender, std::move(image));
      }
      return;
    }
  }
}

void receive_frames(const LocalCall& call, CallMedia& media, CallContext& ctx,
                    const std::vector<doc::CallParticipant>& participants,
                    vesk_callstream::Clock::time_point now) {
  for (MediaFrame& frame : ctx.backend.poll_frames()) {
    // Our own frames come back from the simulated backend; strangers to the call are not
    // given decoders.
    if (frame.sender == ctx.local_user || !is_participant(participants, frame.sender)) continue;
    // Freshness is checked after the participant filter, so frames from strangers create no
    // freshness entry.
    if (!accept_fresh(media, frame)) continue;
    play_or_decode(call, media, ctx, frame, now);
  }
}

}  // namespace

MediaTimestamp media_time(std::uint64_t counter, std::uint64_t frame_millis) {
  std::uint64_t millis = 0;
  // Saturates: a product past 64 bits gives the largest count. Example: counter 3 with 20 ms
  // frames gives 60 ms, which is 0 s and 60,000,000 ns.
  if (__builtin_mul_overflow(counter, frame_millis, &millis)) millis = kLastSequence;
  return {.seconds = millis / 1000, .nanos = static_cast<std::uint32_t>(millis % 1000) * 1'000'000};
}

bool send_media_frame(LocalCall& call, CallMedia& media, MediaBackend& backend,
                      std::string_view sender, MediaKind kind, MediaTimestamp timestamp,
                      std::vector<std::uint8_t> payload) {
  // An oversized payload stops only its own source and unpublishes only its own kind.
  if (payload.size() > kMaxMediaPayload) {
    media.media_status = oversized_text(kind, payload.size());
    backend.unpublish_kind(kind);
    switch (kind) {
      case MediaKind::ScreenSharing:
        stop_sharing(call, media, backend);
        break;
      case MediaKind::Camera:
        drop_camera(media, nullptr);
        break;
      case MediaKind::Microphone:
        media.mic_capture.reset();
        break;
    }
    return false;
  }
  // The counter's last value is never sent. Once it is reached, every kind is unpublished and a
  // running share stops until end_call_media resets the counter.
  if (media.media_sequence == kLastSequence) {
    media.media_status =
        "Media stopped: stream sequence limit reached. Leave and rejoin to restart it.";
    for (MediaKind each : {MediaKind::Microphone, MediaKind::Camera, MediaKind::ScreenSharing}) {
      backend.unpublish_kind(each);
    }
    if (call.sharing) stop_sharing(call, media, backend);
    return false;
  }
  // One counter numbers every kind, so a microphone frame at 5 can be followed by a camera frame
  // at 6. Each kind's sequence still only rises, as accept_fresh requires.
  const std::uint64_t sequence = media.media_sequence++;
  // The backend's own answer is ignored, so true means only that the frame was numbered and handed
  // over.
  backend.send_frame({.sender = std::string(sender),
                      .payload = std::move(payload),
                      .timestamp = timestamp,
                      .sequence = sequence,
                      .kind = kind});
  return true;
}

void stop_screen_share(CallMedia& media, MediaBackend& backend) {
  media.screen_capture.reset();
  media.screen_sender.reset();
  media.screen_session.reset();
  backend.unpublish_kind(MediaKind::ScreenSharing);
}

void run_call_media(LocalCall& call, CallMedia& media, CallContext& ctx,
                    vesk_callstream::Clock::time_point now) {
  if (!call.in_call) {
    end_call_media(media, ctx.self_view);
    return;
  }
  // The participant list returned here is also what receive_frames filters senders against.
  const auto participants = connect_call_peers(call, ctx);
  pump_microphone(call, media, ctx, now);
  pump_camera(call, media, ctx, now);
  pump_screen(call, media, ctx, now);
  receive_frames(call, media, ctx, participants, now);
}

void end_call_media(CallMedia& media, vesk_ui::VideoPlayer& self_view) {
  media.mic_capture.reset();
  media.playback.reset();
  drop_camera(media, &self_view);
  media.screen_capture.reset();
  media.screen_sender.reset();
  media.screen_session.reset();
  media.decoders.clear();
  media.receivers.clear();
  media.frame_freshness.clear();
  media.camera_frames.clear();
  media.screen_frames.clear();
  // Back to 0, so the next call's first frame is the restart marker.
  media.media_sequence = 0;
  media.media_status.reset();
  media.mic_retry.reset();
  media.camera_retry.reset();
  media.playback_retry.reset();
}

}  // namespace chat::media
