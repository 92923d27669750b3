#include "media/call_handoff.hpp"

#include <utility>

namespace chat::media {

void abort_call_handoff(LocalCall& call, CallHandoff& handoff, std::string intent_id) {
  reset_local_call(call);
  handoff.pending_aborts.push_back(std::move(intent_id));
}

}  // namespace chat::media
