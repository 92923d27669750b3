#pragma once
// The floating call panel: a header to drag it by, the local video, the participant line and
// list, and the microphone, deafen, expand and leave buttons. The window paints it docked; the
// call surface paints the same panel on its own surface.

#include <vector>

#include <vesk_ui/scene.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>
#include <vesk_ui/widget.hpp>

#include "app/chat_app.hpp"

namespace chat::app {

// Paints the panel at the current panel rectangle under the placement's presentation transform
// (composed with ctx.transform) and pushes its hit regions into `hits`, in window coordinates
// mapped by the presentation transform only: where the panel shows in the window.
void draw_call_panel(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                     const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                     std::vector<HitRegion>& hits);

}  // namespace chat::app
