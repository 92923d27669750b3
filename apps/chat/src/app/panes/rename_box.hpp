#pragma once
// The rename box's life beside the frame.

namespace chat::app {

class ChatApp;

// A rename whose conversation or category has gone from the view (another change deleted it)
// ends: nothing would show the box, yet it would take every key.
void end_vanished_rename(ChatApp& app);

}  // namespace chat::app
