#pragma once
// The call control under the pointer, which the call panel highlights.

namespace chat::app {

class ChatApp;

// Stores the call control (participants toggle to leave) under the pointer, or none over
// anything else; a change asks for a redraw. True when it changed.
bool update_hovered_control(ChatApp& app);

}  // namespace chat::app
