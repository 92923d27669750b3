#pragma once
// The local call's part of the window's frame: the context every call operation borrows from the
// window, and the call's steps of sync.

#include "app/chat_app.hpp"
#include "crdt/document.hpp"
#include "media/local_call.hpp"

namespace chat::app {

// What the call code borrows from the window for one operation on `doc`. Holds references:
// lives no longer than the operation.
media::CallContext call_context(ChatApp& app, crdt::Document& doc);

// A leave asked for from outside the window (another surface took the call over) ends the call
// without a chime.
void take_pending_call_leave(ChatApp& app, crdt::Document& doc);

// A call another copy of the program handed over, once the toolkit reports it ready, becomes
// this window's call.
void apply_handed_over_call(ChatApp& app, crdt::Document& doc);

// The desktop's answer to a screen-share request, when it came, starts the share; a share the
// desktop ended or whose screen failed stops.
void follow_screen_share(ChatApp& app, crdt::Document& doc);

// The sharing state that changed since the last frame is published, and a frame follows.
void publish_changed_share_state(ChatApp& app, crdt::Document& doc);

// A call this window joined whose participant record was taken out of the document past the
// window ends here too. Then, in a call: connect the participants and move the media both ways.
// Out of one: every pipeline, codec and received picture ends.
void run_call_step(ChatApp& app, crdt::Document& doc);

}  // namespace chat::app
