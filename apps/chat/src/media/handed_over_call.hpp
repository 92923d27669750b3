#pragma once
// Taking up a call another copy of the program handed over: once the toolkit reports the
// continuation it restored as ready, the window joins that call with the media and controls the
// other copy had on. No action is dispatched: the call's participant record exists already on
// the other side of the hand-over.

#include "media/call_handoff.hpp"
#include "media/call_media.hpp"
#include "media/local_call.hpp"
#include "media/screen_share.hpp"

namespace chat::media {

// Runs once per frame, after a pending leave. Applies the pending intent's call only when it is
// exactly the restored one; a shared screen is asked of the desktop again (the hand-over is
// answered once it is granted, and aborted when it cannot even be asked for), otherwise the
// intent is accepted on the intent handler's next drain.
void apply_handed_over_call(LocalCall& call, CallMedia& media, ScreenShareState& share,
                            CallHandoff& handoff, CallContext& ctx);

}  // namespace chat::media
