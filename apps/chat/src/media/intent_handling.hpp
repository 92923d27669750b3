#pragma once
// The window's side of the toolkit's continuity exchange: which requests go out when the toolkit
// drains them (an offer of the running call, the accept of a taken-up intent) and what each
// continuity event changes in the hand-over state.

#include <optional>
#include <vector>

#include <vesk_ui/continuity.hpp>

#include "media/call_handoff.hpp"
#include "media/local_call.hpp"
#include "render_call/call_continuation.hpp"

namespace chat::media {

// Offers `snapshot` (the running call, none outside one) once per call while no hand-over is
// under way, accepts the pending intent once its call runs here, and hands out everything
// queued; the queue is left empty. `taking_over`: a call handed over to this window waits for
// its screen; it is not offered on, since the offer's id would take the place of the intent's.
std::vector<vesk_ui::ToolkitRequest> take_intent_requests(
    CallHandoff& handoff, const LocalCall& call,
    const std::optional<render_call::ChatCallContinuation>& snapshot, bool taking_over);

// Continuity events: the offer's status, an intent for this program, who may handle it, and the
// three steps of a hand-over named by its id. Events for another hand-over change nothing.
void handle_intent_event(CallHandoff& handoff, const vesk_ui::ContinuityEvent& event);

}  // namespace chat::media
