/*
 * Applies a continuation the toolkit reported ready: it joins the restored channel with its
 * controls, then either asks for the shared screen again or marks the intent for acceptance.
 */
#include "media/handed_over_call.hpp"

#include <utility>

namespace chat::media {

void apply_handed_over_call(LocalCall& call, CallMedia& media, ScreenShareState& share,
                            CallHandoff& handoff, CallContext& ctx) {
  // The flag is cleared first, so each ready report is tried only once, even when a check below
  // returns.
  if (!std::exchange(handoff.continuation_ready, false)) return;
  if (!handoff.pending_intent) return;
  const PendingIntent intent = *handoff.pending_intent;
  if (!handoff.restored || *handoff.restored != intent.call) return;

  const vesk_ui::RealtimeMediaFacets& facets = intent.call.media;
  const vesk_ui::RealtimeControlIntent& controls = intent.call.controls;
  set_call_channel(call, intent.call.channel_id);
  call.muted = controls.microphone_muted;
  // Without the camera facet the camera stays off, whatever its control said.
  call.audio_only = facets.camera ? controls.camera_muted : true;
  ctx.redraw_requested = true;

  if (facets.screen_share && !controls.screen_share_paused) {
    if (request_screen_share(share, ctx.permissions, intent.intent_id)) {
      poll_screen_share_request(call, media, share, handoff, ctx);
    } else {
      abort_call_handoff(call, handoff, intent.intent_id);
    }
    return;
  }
  call.sharing = false;
  // Recording the intent's id as the hand-over's id makes that hand-over's later events current;
  // `publish` lets the next drain accept it.
  handoff.handoff_id = intent.intent_id;
  handoff.publish = true;
}

}  // namespace chat::media
