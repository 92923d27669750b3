#pragma once
// This window's own view of the call the local user takes part in, and the operations that
// join, publish, connect and leave it. Every document change is a chat action handed to the
// window's action road (dispatch_chat_action with its host and the document).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vesk_ui/action_host.hpp>
#include <vesk_ui/floating_placement.hpp>
#include <vesk_ui/permission.hpp>
#include "common/permissions.hpp"

#include "actions/chat_action.hpp"
#include "audio/gst_runtime.hpp"
#include "audio/pipeline_descriptions.hpp"
#include "crdt/document.hpp"
#include "doc/records.hpp"
#include "media/media_backend.hpp"

namespace vesk_ui {
class VideoPlayer;
}

namespace chat::media {

struct LocalCall {
  // Where the floating call panel sits: attached in the window or detached on the desktop.
  vesk_ui::FloatingPlacement placement{360, 220};
  // The floating surface's three flags; their meaning belongs to the call surface.
  std::array<bool, 3> surface_flags{};
  std::string channel_id;  // the voice channel of the call; empty before the first call
  bool in_call = false;
  bool expanded = false;              // the call panel shows its expanded layout
  bool participants_expanded = true;  // the participant list of the panel header is open
  bool muted = false;                 // the microphone is off
  bool deafened = false;              // incoming audio is not played
  bool audio_only = false;            // the camera is off
  bool sharing = false;               // the screen is shared
  // This window joined the call itself (a call handed over from another copy was joined there),
  // and the document has listed the local user in it since.
  bool joined_here = false;
  bool listed_in_document = false;
};

// Dispatches one chat action into the document.
using CallDispatch = std::function<void(const actions::ChatAction&)>;

// The window's road: dispatch_chat_action through `host` on `doc`.
CallDispatch action_road(vesk_ui::ActionHost& host, crdt::Document& doc);

// What call code borrows from the window for one operation.
struct CallContext {
  const crdt::Document& doc;  // read for the call's participants
  CallDispatch dispatch;
  MediaBackend& backend;
  const vesk_ui::PermissionContext& permissions;
  const std::string& local_user;
  audio::ChimeState& chimes;
  const audio::PipelineDescriptions& pipelines;
  vesk_ui::VideoPlayer& self_view;
  bool& redraw_requested;
};

// The per-call state of the surface: its flags and the placement's drag and hand-over.
void clear_call_fields(LocalCall& call);
// In the call of `channel_id`, not expanded, not deafened, not sharing, a fresh surface; not yet
// joined by this window.
void set_call_channel(LocalCall& call, std::string channel_id);
// Out of the call; the channel id and the muted, deafened, audio-only and participants
// flags keep their values.
void reset_local_call(LocalCall& call);

// Joins the voice channel: leaves another call first, records the participant, its ticket
// and its state, publishes the microphone, connects the peers and chimes. Joining the current
// call again repeats all of it but the leave. Nothing without write permission.
void join_voice_channel(LocalCall& call, CallContext& ctx, std::string_view channel_id);

// SetCallState with the local flags (talking while not muted); nothing out of a call.
void publish_call_state(const LocalCall& call, CallContext& ctx);
// SetScreenShare with the sharing flag; nothing out of a call.
void publish_screen_share_state(const LocalCall& call, CallContext& ctx);

// Hands every other participant's ticket to the backend and subscribes to their microphone;
// a networked backend answers connections only from these participants (nobody out of a call).
// Gives the call's participants as the document lists them (none out of a call).
std::vector<doc::CallParticipant> connect_call_peers(const LocalCall& call, CallContext& ctx);

// The call controls. The first three need write permission (a refusal changes nothing) and
// publish the new state; the flags change also outside a call.
void toggle_mute(LocalCall& call, CallContext& ctx);    // unmuting also undeafens
void toggle_deafen(LocalCall& call, CallContext& ctx);  // deafening also mutes
void toggle_audio_only(LocalCall& call, CallContext& ctx);
void toggle_participants(LocalCall& call);
// Expanding takes the panel back from a surface of its own: the expanded call fills the window,
// and collapsing it shows the panel attached where it was.
void toggle_expanded(LocalCall& call, bool& redraw_requested);
// Only in a call: LeaveCall, the microphone unpublished, the call reset, the leave chime.
// Capture stops on the next frame, when the media pump finds the user out of the call.
void leave_call(LocalCall& call, CallContext& ctx);

// A leave written into the document past the window (the command surface runs "Leave call" as
// an action of its own) ends the window's side of a call it joined itself: once the document has
// listed the local user in the call and no longer does, the media are unpublished and the call
// reset, with the leave chime. A call handed over from another copy is left alone: that copy's
// own leave removes the record the two shared.
void follow_document_leave(LocalCall& call, CallContext& ctx);

// A leave asked for from outside the window (another surface took the call over). Takes the
// request; when there was one and the user is in a call, leaves without a chime and
// unpublishes every kind.
void take_pending_leave(LocalCall& call, CallContext& ctx,
                        std::optional<std::string>& pending_leave);

}  // namespace chat::media
