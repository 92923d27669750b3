#pragma once
// The hover tooltip's look: a small popover card near the pointer.

#include <string_view>

#include "app/draw/frame.hpp"

namespace chat::app {

// The tooltip text in a card below and right of the pointer, moved to stay inside `bounds`
// (above the pointer when there is no room below); a text wider than the window is ellipsized.
void draw_hover_tooltip(Frame& f, const Rect& bounds, std::string_view text,
                        vesk_ui::Point pointer);

// Frame step: the tooltip the host shows, if any.
void paint_hover_tooltip(Frame& f);

}  // namespace chat::app
