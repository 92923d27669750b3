#pragma once
// What Escape closes outside the text boxes and the context menu: the innermost thing open.

namespace chat::app {

class ChatApp;

// Closes the first open of the floating panels (the attachment picker, the emoji picker, the
// edit history), the expanded call view and the thread; true when one was closed.
bool close_on_escape(ChatApp& app);

}  // namespace chat::app
