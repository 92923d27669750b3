/*
 * Drives the hand-over state from continuity events and drains the requests it queued. Events set
 * flags and ids in CallHandoff. take_intent_requests later turns these into an offer or an accept,
 * and the handed-over call code reads `continuation_ready` and `pending_leave`.
 */
#include "media/intent_handling.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "actions/contexts.hpp"

namespace chat::media {
namespace {

using render_call::ChatCallContinuation;
using vesk_ui::HandoffStatus;

void queue(CallHandoff& handoff, vesk_ui::AppRequestPayload payload) {
  handoff.requests.push_back(make_app_request(handoff.request_counter, std::move(payload)));
}

void handle_status(CallHandoff& handoff, const vesk_ui::HandoffStatusEvent& event) {
  switch (event.status) {
    // Once the offer is published it is no longer pending, and its id becomes the current
    // hand-over, which stops further offers.
    case HandoffStatus::Published:
      handoff.offered = false;
      handoff.handoff_id = event.id;
      break;
    case HandoffStatus::Declined:
    case HandoffStatus::Aborted:
      // Nobody took the offer up: the call may be offered again.
      handoff.offered = false;
      break;
    // Ready only raises the flag; the restored call is applied later by the per-frame code.
    case HandoffStatus::Ready:
      handoff.continuation_ready = true;
      break;
    case HandoffStatus::Claimed:
      break;
  }
}

bool is_current(const CallHandoff& handoff, const std::string& id) {
  // With no hand-over under way, the empty optional matches no id.
  return handoff.handoff_id == id;
}

}  // namespace

std::vector<vesk_ui::ToolkitRequest> take_intent_requests(
    CallHandoff& handoff, const LocalCall& call,
    const std::optional<ChatCallContinuation>& snapshot, bool taking_over) {
  // The call is offered only when nothing is in flight: no current hand-over, no unanswered offer,
  // a running call and no take-over under way.
  if (!handoff.handoff_id && !handoff.offered && snapshot && !taking_over) {
    handoff.offered = true;
    queue(handoff, vesk_ui::ContinuationOffer{std::string(actions::kShortApplicationId),
                                              render_call::to_intent_call(*snapshot)});
  }
  // The publish flag is used up here even when no accept is sent, for instance when the call runs
  // on another channel.
  if (std::exchange(handoff.publish, false) && handoff.pending_intent && call.in_call &&
      call.channel_id == handoff.pending_intent->call.channel_id) {
    queue(handoff, vesk_ui::ContinuationAccept{handoff.pending_intent->intent_id});
  }
  return std::exchange(handoff.requests, {});
}

void handle_intent_event(CallHandoff& handoff, const vesk_ui::ContinuityEvent& event) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, vesk_ui::HandoffStatusEvent>) {
          handle_status(handoff, e);
        } else if constexpr (std::is_same_v<E, vesk_ui::IntentEvent>) {
          if (e.target_application != actions::kShortApplicationId || !e.call) return;
          ChatCallContinuation call = render_call::from_intent_call(*e.call);
          if (!render_call::call_continuation_supported(call)) return;
          // A newer intent replaces any earlier pending one.
          handoff.pending_intent = PendingIntent{e.intent_id, std::move(call)};
        } else if constexpr (std::is_same_v<E, vesk_ui::IntentResponseEvent>) {
          const std::optional<PendingIntent>& pending = handoff.pending_intent;
          // Only the pending intent is answered, and only when some handler exists.
          if (!pending || pending->intent_id != e.intent_id || e.handlers.empty()) return;
          // A call restored already for this very intent needs no second answer.
          if (handoff.restored == pending->call) return;
          queue(handoff, vesk_ui::ContinuationAnswer{pending->intent_id,
                                                     render_call::to_intent_call(pending->call)});
        } else if constexpr (std::is_same_v<E, vesk_ui::HandoffTakenOver>) {
          if (is_current(handoff, e.handoff_id)) handoff.pending_leave = e.handoff_id;
        } else if constexpr (std::is_same_v<E, vesk_ui::HandoffCompleted>) {
          if (is_current(handoff, e.handoff_id)) handoff.pending_intent.reset();
        } else if constexpr (std::is_same_v<E, vesk_ui::HandoffEnded>) {
          // Clearing the id lets the next drain offer the call again.
          if (is_current(handoff, e.handoff_id)) handoff.handoff_id.reset();
        }
      },
      event);
}

}  // namespace chat::media
