#pragma once
// One frame of the window: a fixed list of steps in painting order (draw_frame.cpp). Each step
// paints over the ones before it and records its hit regions after theirs, so they win where they
// overlap. At the end the frame's hit list replaces the window's.

#include <vesk_ui/scene.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>
#include <vesk_ui/widget.hpp>

#include "app/chat_app.hpp"
#include "app/draw/frame.hpp"

namespace chat::app {

void draw_window(ChatApp& app, vesk_ui::Scene& scene, const Rect& bounds,
                 vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx);

}  // namespace chat::app
