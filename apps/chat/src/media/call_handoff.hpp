#pragma once
// What this window keeps of a call being handed over between surfaces and copies of the
// program: the requests waiting for the toolkit, the offer of the running call, the intent it
// was asked to take up, the continuation the toolkit restored for that intent, and a leave asked
// for because another copy took the call. The intent handler reads and drains it; `sync` applies
// a ready continuation and carries out the leave.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vesk_ui/continuity.hpp>

#include "media/local_call.hpp"
#include "render_call/call_continuation.hpp"

namespace chat::media {

// An intent addressed to this program that carries a call to take up.
struct PendingIntent {
  std::string intent_id;
  render_call::ChatCallContinuation call;
  bool operator==(const PendingIntent&) const = default;
};

struct CallHandoff {
  // Requests for the toolkit, oldest first, and the number the last one carried.
  std::vector<vesk_ui::ToolkitRequest> requests;
  std::uint64_t request_counter = 0;
  // The running call was offered; stays set until the platform reports on the offer.
  bool offered = false;
  // The id the platform gave the current hand-over.
  std::optional<std::string> handoff_id;
  // The platform restored the pending intent's call: `sync` may apply it.
  bool continuation_ready = false;
  std::optional<PendingIntent> pending_intent;
  // The pending intent is to be accepted when the intent handler next drains its requests.
  bool publish = false;
  // Another copy took the call over under this handoff id: `sync` leaves it.
  std::optional<std::string> pending_leave;
  // The last continuation the toolkit restored into this window.
  std::optional<render_call::ChatCallContinuation> restored;
};

// An application request from this program, numbered one past `counter`, which keeps the new
// number. Numbers never wrap: at the largest one every further request carries it.
vesk_ui::ToolkitRequest make_app_request(std::uint64_t& counter,
                                         vesk_ui::AppRequestPayload payload);

// Ends the hand-over the intent started: the local call is reset, the abort is queued for the
// toolkit and the pending intent dropped.
void abort_call_handoff(LocalCall& call, CallHandoff& handoff, std::string intent_id);

}  // namespace chat::media
