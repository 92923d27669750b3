#pragma once
// The call's camera preview, where the layout put the video player.

#include "app/draw/frame.hpp"

namespace chat::app {

// Draws the self view while the call shows the local camera; nothing otherwise.
void paint_call_video(Frame& f);

}  // namespace chat::app
