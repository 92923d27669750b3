#pragma once
// The navigation pane: the workspace rail, the sidebar of conversations with the identity bar
// at its foot, and the header's toggle that slides the pane in over a narrow window.

#include "app/draw/frame.hpp"

namespace chat::app {

inline constexpr double kRailWidth = 68;
inline constexpr double kSidebarWidth = 248;

// The foot of the sidebar that holds the local user and, in a call, the mute and deafen
// buttons.
double identity_bar_height(const vesk_ui::Theme& theme);

// Frame steps: the pane (while shown or sliding) and the toggle (while the pane is not docked).
void paint_navigation_pane(Frame& f);
void paint_navigation_toggle(Frame& f);

}  // namespace chat::app
