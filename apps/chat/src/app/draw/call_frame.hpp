#pragma once
// The call's two steps of the window's frame: the dock's transition and the floating call's
// attached chrome before anything is painted, and the call itself over the panes.

#include "app/draw/frame.hpp"

namespace chat::app {

// Steers the participant list's transition and gives the placement the panel's chrome.
void steer_call_dock(Frame& f);

// Whether the window paints the docked panel itself this frame: in a collapsed call whose panel
// counts as attached, at a display scale of at most 1.25; above it the window leaves the panel
// to the call surface, but paints it still when the surface would not.
bool window_paints_call_panel(const ChatApp& app);

// In a call shown expanded: the stage covers the whole window.
bool call_stage_shown(const ChatApp& app);

// The expanded stage, or the docked panel when the window paints it.
void paint_call(Frame& f);

}  // namespace chat::app
