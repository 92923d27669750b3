/*
 * Keeps the window's LocalCall in step with the shared document and the media backend. Joining,
 * state changes and leaving each dispatch a chat action through CallContext, then tell the backend
 * what to publish, unpublish or connect; peers are read back from the document's participant list.
 * Two leave paths come from outside the window: follow_document_leave reacts to the document
 * dropping the user, and take_pending_leave reacts to a take-over elsewhere.
 */
#include "media/local_call.hpp"

#include <algorithm>
#include <span>

#include "actions/action_constructors.hpp"
#include "actions/dispatch.hpp"
#include "audio/chimes.hpp"
#include "doc/readers.hpp"

namespace chat::media {
namespace {

using actions::ChatAction;

void dispatch(CallContext& ctx, ChatAction action) {
  ctx.dispatch(action);
}

void leave_action(CallContext& ctx, const std::string& channel) {
  dispatch(ctx, actions::leave_call_action(channel, ctx.local_user));
}

void unpublish_all(MediaBackend& backend) {
  for (MediaKind kind : {MediaKind::Microphone, MediaKind::Camera, MediaKind::ScreenSharing}) {
    backend.unpublish_kind(kind);
  }
}

}  // namespace

CallDispatch action_road(vesk_ui::ActionHost& host, crdt::Document& doc) {
  // The returned function holds `host` and `doc` by reference, so both must outlive it.
  return
      [&host, &doc](const ChatAction& action) { actions::dispatch_chat_action(host, doc, action); };
}

void clear_call_fields(LocalCall& call) {
  call.placement.clear_drag_and_handoff();
  call.surface_flags = {};
}

void set_call_channel(LocalCall& call, std::string channel_id) {
  call.in_call = true;
  call.channel_id = std::move(channel_id);
  call.expanded = false;
  clear_call_fields(call);
  call.deafened = false;
  call.sharing = false;
  // joined_here and listed_in_document start false here, so a caller that joined the call itself
  // sets joined_here afterwards.
  call.joined_here = false;
  call.listed_in_document = false;
}

void reset_local_call(LocalCall& call) {
  call.in_call = false;
  call.expanded = false;
  clear_call_fields(call);
  call.sharing = false;
}

void join_voice_channel(LocalCall& call, CallContext& ctx, std::string_view channel_id) {
  if (!can_write(ctx.permissions)) return;
  // The old channel's leave must go out before set_call_channel overwrites channel_id.
  if (call.in_call && call.channel_id != channel_id) leave_action(ctx, call.channel_id);
  set_call_channel(call, std::string(channel_id));
  call.joined_here = true;
  dispatch(ctx, actions::join_call_action(call.channel_id, ctx.local_user));
  // The ticket record is written only when the backend has a ticket to give.
  if (auto ticket = ctx.backend.local_ticket()) {
    dispatch(ctx, actions::set_call_ticket_action(call.channel_id, ctx.local_user, *ticket));
  }
  publish_call_state(call, ctx);
  ctx.backend.publish_kind(MediaKind::Microphone);
  connect_call_peers(call, ctx);
  audio::play_join_chime(ctx.chimes, ctx.pipelines);
  ctx.redraw_requested = true;
}

void publish_call_state(const LocalCall& call, CallContext& ctx) {
  if (!call.in_call) return;
  dispatch(ctx, actions::set_call_state_action(call.channel_id, ctx.local_user, call.muted,
                                               call.deafened, call.audio_only));
}

void publish_screen_share_state(const LocalCall& call, CallContext& ctx) {
  if (!call.in_call) return;
  dispatch(ctx, actions::set_screen_share_action(call.channel_id, ctx.local_user, call.sharing));
}

// A networked backend answers exactly the call's participants.
static void admit_call_peers(std::span<const doc::CallParticipant> participants, CallContext& ctx) {
  std::vector<CallPeer> peers;
  peers.reserve(participants.size());
  for (const auto& participant : participants) {
    // The local user and participants without a ticket are left out, since there is nothing to
    // connect to.
    if (participant.user == ctx.local_user || !participant.ticket) continue;
    peers.push_back({participant.user, *participant.ticket});
  }
  ctx.backend.set_call_peers(peers);
}

std::vector<doc::CallParticipant> connect_call_peers(const LocalCall& call, CallContext& ctx) {
  if (!call.in_call) {
    // Out of a call an empty list is handed over, so the backend admits nobody.
    admit_call_peers({}, ctx);
    return {};
  }
  auto participants = doc::list_call_participants(ctx.doc, call.channel_id);
  admit_call_peers(participants, ctx);
  for (const auto& participant : participants) {
    if (participant.user == ctx.local_user || !participant.ticket) continue;
    ctx.backend.connect_peer(*participant.ticket);
    ctx.backend.subscribe(participant.user, MediaKind::Microphone);
  }
  return participants;
}

void toggle_mute(LocalCall& call, CallContext& ctx) {
  if (!can_write(ctx.permissions)) return;
  call.muted = !call.muted;
  // Muted and deafened go together: starting deafened and muted, one toggle_mute leaves both
  // false.
  if (!call.muted) call.deafened = false;
  publish_call_state(call, ctx);
}

void toggle_deafen(LocalCall& call, CallContext& ctx) {
  if (!can_write(ctx.permissions)) return;
  call.deafened = !call.deafened;
  if (call.deafened) call.muted = true;
  publish_call_state(call, ctx);
}

void toggle_audio_only(LocalCall& call, CallContext& ctx) {
  if (!can_write(ctx.permissions)) return;
  call.audio_only = !call.audio_only;
  publish_call_state(call, ctx);
}

void toggle_participants(LocalCall& call) {
  call.participants_expanded = !call.participants_expanded;
}

void toggle_expanded(LocalCall& call, bool& redraw_requested) {
  call.expanded = !call.expanded;
  // Expanding clears the surface flags and the placement's drag, pulling the panel back from any
  // surface of its own.
  if (call.expanded) clear_call_fields(call);
  redraw_requested = true;
}

void leave_call(LocalCall& call, CallContext& ctx) {
  if (!call.in_call) return;
  leave_action(ctx, call.channel_id);
  // Only the microphone is unpublished here, whereas the two outside leaves unpublish all three
  // kinds.
  ctx.backend.unpublish_kind(MediaKind::Microphone);
  reset_local_call(call);
  audio::play_leave_chime(ctx.chimes, ctx.pipelines);
  ctx.redraw_requested = true;
}

void follow_document_leave(LocalCall& call, CallContext& ctx) {
  // Handed-over calls, where joined_here is false, are skipped, because the record belongs to the
  // other copy.
  if (!call.in_call || !call.joined_here) return;
  const auto participants = doc::list_call_participants(ctx.doc, call.channel_id);
  const bool listed =
      std::any_of(participants.begin(), participants.end(),
                  [&](const doc::CallParticipant& p) { return p.user == ctx.local_user; });
  if (listed) {
    call.listed_in_document = true;
    return;
  }
  // Absence counts as a leave only after the user has been listed, so a join the document does not
  // show yet does not end the call.
  if (!call.listed_in_document) return;
  unpublish_all(ctx.backend);
  reset_local_call(call);
  audio::play_leave_chime(ctx.chimes, ctx.pipelines);
  ctx.redraw_requested = true;
}

void take_pending_leave(LocalCall& call, CallContext& ctx,
                        std::optional<std::string>& pending_leave) {
  // The request is taken even when no call runs, so it never lingers into a later call.
  const bool requested = std::exchange(pending_leave, std::nullopt).has_value();
  if (!requested || !call.in_call) return;
  leave_action(ctx, call.channel_id);
  unpublish_all(ctx.backend);
  reset_local_call(call);
}

}  // namespace chat::media
