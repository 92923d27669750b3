#pragma once
// Whether the floating panels (the emoji picker, the edit history and the attachment picker) are
// open, and closing them: a press outside them, Escape, beginning an edit or opening another.

namespace chat::app {

class ChatApp;

// Whether one of the emoji picker, the edit history and the attachment picker is open; typing
// does not reach the composer meanwhile.
bool floating_panel_open(const ChatApp& app);

// Closes the first open of, in this order, the attachment picker, the emoji picker and the edit
// history; true when one was closed. The step of Escape and of a press outside them that comes
// before the panes.
bool close_open_panel(ChatApp& app);

void close_emoji_picker(ChatApp& app);
void close_edit_history(ChatApp& app);

}  // namespace chat::app
