#pragma once
// The people panel: the details pane's list of the workspace's people while no thread is open.

#include "app/draw/frame.hpp"

namespace chat::app {

// Paints the panel into the pane's rectangle. Its only region is the close button; rows that
// do not fit whole are left out.
void draw_people_panel(Frame& f, const Rect& pane);

}  // namespace chat::app
