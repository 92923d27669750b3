#pragma once
// The window's status line over the composer in use while it tells about the composer's own
// draft, where the person is looking.

#include <vesk_ui/scene.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>
#include <vesk_ui/widget.hpp>

#include "app/chat_app.hpp"
#include "app/focus.hpp"

namespace chat::app {

void draw_composer_status(const ChatApp& app, TextEntry composer, vesk_ui::Scene& scene,
                          vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                          const vesk_ui::DrawCtx& ctx, const vesk_ui::Rect& bar);

}  // namespace chat::app
