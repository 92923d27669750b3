/*
 * Builds numbered application requests for the toolkit, and ends a hand-over by resetting the
 * local call, queueing the abort under the intent's id and dropping the pending intent.
 */
#include "media/call_handoff.hpp"

#include <limits>
#include <utility>

#include "actions/contexts.hpp"

namespace chat::media {

vesk_ui::ToolkitRequest make_app_request(std::uint64_t& counter,
                                         vesk_ui::AppRequestPayload payload) {
  // At the largest number the counter stays put, so each later request repeats that number.
  if (counter < std::numeric_limits<std::uint64_t>::max()) ++counter;
  return {vesk_ui::RequestKind::App, std::string(actions::kApplicationId), std::move(payload),
          counter};
}

void abort_call_handoff(LocalCall& call, CallHandoff& handoff, std::string intent_id) {
  reset_local_call(call);
  handoff.requests.push_back(
      make_app_request(handoff.request_counter, vesk_ui::ContinuationAbort{std::move(intent_id)}));
  handoff.pending_intent.reset();
}

}  // namespace chat::media
