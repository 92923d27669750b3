#pragma once
// The call's tiles as both presentations paint them: a participant's tile (camera picture, or
// avatar with "No video" or "Camera off"), the name badge, the caption of a shared screen, the
// local user's tile while the camera shows nothing, and the buttons of the call.

#include <string>
#include <string_view>

#include <vesk_ui/scene.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>

#include "app/chat_app.hpp"
#include "render_call/call_tiles.hpp"

namespace chat::app {

// What the call's painters paint with, under one transform.
struct CallCanvas {
  const ChatApp& app;
  vesk_ui::Scene& scene;
  vesk_ui::TextRenderer& text;
  const vesk_ui::Theme& theme;
  vesk_ui::Affine t;
};

inline constexpr double kTileRadius = 14;

// The colour tiles are filled with before a picture or an avatar covers them.
vesk_ui::Color call_tile_color(const vesk_ui::Theme& theme);

// What a participant's tile shows in place of the person.
enum class TileContent { CameraPicture, NoVideo, CameraOff, Nobody };
TileContent tile_content(const ChatApp& app, const render_call::CallTile& tile);

void draw_participant_tile(const CallCanvas& c, const Rect& tile, const render_call::CallTile& who);

// The microphone icon, two spaces and the name.
std::string tile_badge_text(std::string_view name, bool muted);
void draw_tile_badge(const CallCanvas& c, const Rect& tile, std::string_view name, bool muted);

// "Live · Your screen" or "Live · Ada's screen".
std::string screen_tile_caption(bool local_sharer, std::string_view sharer_name);
void draw_screen_tile(const CallCanvas& c, const Rect& stage, bool local_sharer,
                      std::string_view sharer_name);

// The local camera's picture covering a tile of the given corner radius, or the local user's
// avatar with "Camera off" while the camera shows nothing.
void draw_self_tile(const CallCanvas& c, const Rect& tile, double radius);

// A call button: its fill tells its state, the text or icon sits in its middle.
struct CallButtonState {
  bool active = false;
  bool dangerous = false;
  bool hovered = false;
  bool enabled = true;
};
void paint_call_button(const CallCanvas& c, const Rect& rect, std::string_view text, double size,
                       const CallButtonState& state);

}  // namespace chat::app
