#pragma once
// The expanded call: the whole window becomes the stage, with the call's name, who is in it and
// who shares a screen, the participant tiles or the shared screen above a strip of tiles, and
// the control bar at the bottom.

#include <optional>
#include <string>

#include "app/draw/frame.hpp"

namespace chat::app {

// "3 in the call", or "3 in the call · You are sharing a screen".
std::string call_stage_subtitle(const ChatApp& app, std::size_t tiles,
                                const std::optional<std::string>& sharer);
// The call conversation's name; "Call" when it is not in the view.
std::string call_stage_title(const ChatApp& app);

void draw_call_stage(Frame& f);

}  // namespace chat::app
