#pragma once
// Dragging the floating call panel by its header: inside the window it moves the panel; a drag
// that leaves the window asks the toolkit for a surface of its own, and a surface dragged back
// over the window asks to be taken back.

namespace chat::app {

class ChatApp;

// A press on the panel's drag handle at the pointer.
void begin_call_drag(ChatApp& app);
// The pointer moved during a drag: the panel follows and, when the drag crossed the window's
// edge, the call-surface request waits for the toolkit. False when no drag is in progress.
bool follow_call_drag(ChatApp& app);
// The primary release: the drag ends where it is. False when no drag was in progress.
bool end_call_drag(ChatApp& app);

}  // namespace chat::app
