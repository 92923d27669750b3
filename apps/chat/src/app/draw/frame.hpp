#pragma once
// One frame of the window as its steps see it: what a step paints with and records its hit
// regions in. The steps and their order are in draw_frame.cpp.

#include <vector>

#include <vesk_ui/scene.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>
#include <vesk_ui/widget.hpp>

#include "app/chat_app.hpp"
#include "app/input/hit_target.hpp"

namespace chat::app {

struct Frame {
  ChatApp& app;
  vesk_ui::Scene& scene;
  const Rect& bounds;
  vesk_ui::TextRenderer& text;
  const vesk_ui::Theme& theme;
  vesk_ui::DrawCtx& ctx;
  std::vector<HitRegion> hits;  // this frame's, in painting order
};

// A step of the frame; a new region of the window is one more step in its slot of the list.
using FrameStep = void (*)(Frame& frame);

}  // namespace chat::app
