#pragma once
// What this window keeps of a call being handed over between surfaces: the id the platform gave
// the hand-over, whether the pending intent is to be answered, and the hand-overs to abort.
// The intent handler reads and drains it.

#include <optional>
#include <string>
#include <vector>

#include "media/local_call.hpp"

namespace chat::media {

struct CallHandoff {
  std::optional<std::string> handoff_id;
  // The pending intent is to be answered when the intent handler next drains its requests.
  bool publish = false;
  // Intent ids whose abort request is still to go out, oldest first.
  std::vector<std::string> pending_aborts;
};

// Ends the hand-over the intent started: the local call is reset and the abort is queued.
void abort_call_handoff(LocalCall& call, CallHandoff& handoff, std::string intent_id);

}  // namespace chat::media
