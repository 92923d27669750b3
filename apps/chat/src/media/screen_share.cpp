/*
 * Drives a screen share through the window's frame loop. request_screen_share leaves one pending
 * request in ScreenShareState. poll_screen_share_request takes the desktop's answer on a later
 * frame and starts the share through start_screen_share. watch_screen_share ends the share when
 * the desktop closes it, the pipeline fails, or no picture arrives in time. Changes set
 * share_state_dirty on CallMedia, which publish_share_state_if_dirty turns into one publication
 * and redraw.
 */
#include "media/screen_share.hpp"

#include <utility>

#include "audio/capture_progress.hpp"
#include "media/media_pump.hpp"

namespace chat::media {
namespace {

namespace capture = vesk_ui::capture;

// Only marks the state dirty; publishing is left to the frame's publishing step.
void end_share(LocalCall& call, CallMedia& media, ScreenShareState& share, MediaBackend& backend) {
  call.sharing = false;
  stop_screen_share(media, backend);
  share.waiting_since.reset();
  media.share_state_dirty = true;
}

// The node becomes the share; the desktop's session is held as long as the share lasts.
void share_granted(LocalCall& call, CallMedia& media, ScreenShareState& share, CallContext& ctx,
                   ScreenGrant grant) {
  // Every node is opened at the fixed kScreenWidth by kScreenHeight, 1280 by 960, for both the
  // pipeline and the stream sender.
  start_screen_share(media, share, ctx, grant.node, kScreenWidth, kScreenHeight);
  media.screen_session = std::move(grant.session);
  call.sharing = true;
}

}  // namespace

bool request_screen_share(ScreenShareState& share, const vesk_ui::PermissionContext& permissions,
                          std::optional<std::string> intent_id) {
  // Only one request at a time: a second share command while the desktop is still being asked is
  // refused, and its intent id is dropped.
  if (share.screen_request || !can_write(permissions)) return false;
  share.screen_request =
      PendingScreenRequest{share.request_capture(kScreenCaptureOptions), std::move(intent_id)};
  return true;
}

void poll_screen_share_request(LocalCall& call, CallMedia& media, ScreenShareState& share,
                               CallHandoff& handoff, CallContext& ctx) {
  if (!share.screen_request) return;
  ScreenAnswer answer = share.screen_request->answers->try_receive();
  if (std::holds_alternative<capture::NoAnswerYet>(answer)) return;
  // An answer, or the channel closing, ends the request.
  std::optional<std::string> intent_id = std::move(share.screen_request->intent_id);
  share.screen_request.reset();

  auto* grant = std::get_if<ScreenGrant>(&answer);
  if (!grant) {
    // A refusal shows nothing; a hand-over cannot go on without its screen.
    if (intent_id) abort_call_handoff(call, handoff, std::move(*intent_id));
    return;
  }
  // A hand-over skips the in-call, already-sharing and permission checks below; setting handoff_id
  // and publish leaves the reply to the hand-over step.
  if (intent_id) {
    share_granted(call, media, share, ctx, std::move(*grant));
    handoff.handoff_id = std::move(intent_id);
    handoff.publish = true;
    return;
  }
  // A node for a call that was left, or a share that is already on, is let go (and with it the
  // desktop's session).
  if (!call.in_call || call.sharing || !can_write(ctx.permissions)) return;
  share_granted(call, media, share, ctx, std::move(*grant));
  // Only this path sets the dirty flag; the hand-over path above sets handoff.publish instead.
  media.share_state_dirty = true;
}

void start_screen_share(CallMedia& media, ScreenShareState& share, CallContext& ctx,
                        std::uint32_t node, std::uint32_t width, std::uint32_t height) {
  auto capture =
      audio::open_screen_capture(media.screen_capture_thread, ctx.pipelines, node, width, height);
  // A pipeline that does not open leaves media untouched and publishes nothing.
  if (!capture) return;
  media.screen_capture = std::move(capture);
  // Clearing waiting_since restarts the first-picture timer; watch_screen_share stamps it on its
  // next look.
  share.waiting_since.reset();
  media.screen_sender = vesk_callstream::VideoStreamSender::create(
      static_cast<int>(width), static_cast<int>(height), kVideoFps);
  ctx.backend.publish_kind(MediaKind::ScreenSharing);
}

void toggle_screen_share(LocalCall& call, CallMedia& media, ScreenShareState& share,
                         CallHandoff& handoff, CallContext& ctx) {
  if (!call.in_call) return;
  // Stopping publishes at once rather than through the dirty flag, so the document sees the change
  // within the same command.
  if (call.sharing) {
    call.sharing = false;
    stop_screen_share(media, ctx.backend);
    share.waiting_since.reset();
    publish_screen_share_state(call, ctx);
    ctx.redraw_requested = true;
    return;
  }
  if (!can_write(ctx.permissions)) return;
  if (!request_screen_share(share, ctx.permissions, std::nullopt)) return;
  // A desktop that answers at once is shared on this very frame.
  poll_screen_share_request(call, media, share, handoff, ctx);
  // This publishes only if the poll above already started a share; otherwise the request stays
  // pending for later frames.
  publish_share_state_if_dirty(call, media, ctx);
}

void watch_screen_share(LocalCall& call, CallMedia& media, ScreenShareState& share,
                        MediaBackend& backend, vesk_callstream::Clock::time_point now) {
  if (!call.sharing) return;
  // The session is checked before the pipeline, so a share the person stopped on the desktop ends
  // without a failure message.
  if (media.screen_session && media.screen_session->closed()) {
    end_share(call, media, share, backend);
    return;
  }
  if (!media.screen_capture) return;
  auto progress = audio::capture_progress(*media.screen_capture);
  if (auto* failed = std::get_if<audio::CaptureFailed>(&progress)) {
    media.media_status = "Screen sharing stopped: " + failed->error;
    end_share(call, media, share, backend);
  } else if (std::holds_alternative<audio::CaptureRunning>(progress)) {
    share.waiting_since.reset();
  } else if (!share.waiting_since) {
    share.waiting_since = now;
  } else if (now - *share.waiting_since >= kScreenFirstPictureLimit) {
    media.media_status = "Screen sharing stopped: the screen sent no picture";
    end_share(call, media, share, backend);
  }
}

// The flag is cleared only here, so several changes within one frame lead to a single publication
// and redraw.
void publish_share_state_if_dirty(const LocalCall& call, CallMedia& media, CallContext& ctx) {
  if (!media.share_state_dirty) return;
  publish_screen_share_state(call, ctx);
  media.share_state_dirty = false;
  ctx.redraw_requested = true;
}

}  // namespace chat::media
