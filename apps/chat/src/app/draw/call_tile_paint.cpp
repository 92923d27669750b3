/*
 * Paints the call pieces shared by the docked panel and the expanded stage, each through a
 * CallCanvas carrying app, scene, text renderer, theme and transform. A participant tile is
 * filled, then covered by a camera picture or by an avatar whose label tile_content picks. It then
 * takes a speaking outline, name badge, share mark and hairline, in that order. Badges, the screen
 * caption and call buttons measure their text first and size their pills from it. Badge and button
 * inks are chosen against their grounds through the colour helpers.
 */
#include "app/draw/call_tile_paint.hpp"

#include <algorithm>

#include <vesk_ui/image.hpp>
#include <vesk_ui/painter.hpp>

#include "app/chat_view.hpp"
#include "app/draw/avatar_presence.hpp"
#include "app/draw/color_math.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"

namespace chat::app {
namespace {

// Opacity of the black under badges, pills and the share mark; also the weight used to build the
// ground that badge ink is checked against.
constexpr float kBadgeAlpha = 150.0f / 255.0f;
const vesk_ui::Color kBlack{0, 0, 0, 1};
const vesk_ui::Color kWhite{1, 1, 1, 1};

// Theme scale, never below 1, so the avatar size limits never shrink.
double scale_of(const vesk_ui::Theme& theme) {
  return std::max(static_cast<double>(theme.theme_scale), 1.0);
}

// The participant's latest camera frame, or null when none is held.
const vesk_ui::Image* camera_picture(const ChatApp& app, std::string_view user) {
  auto it = app.media.camera_frames.find(std::string(user));
  return it == app.media.camera_frames.end() ? nullptr : it->second.get();
}

// An avatar with a label under it, centred together in the tile above its badge.
void avatar_and_label(const CallCanvas& c, const Rect& tile, std::string_view initials,
                      std::uint64_t color, std::optional<PresenceCode> presence, double radius,
                      std::string_view label, double label_size) {
  const vesk_ui::TextMetrics m = c.text.measure(label, label_size);
  // Places avatar and label as one group centred in the tile; centered_group_y returns the
  // avatar's centre and the label's top.
  const GroupPlacement g =
      centered_group_y(tile, radius, m.height, row_height(c.text, c.theme), c.theme.spacing);
  const double cx = tile.center().x;
  vesk_ui::Painter painter{c.scene, c.text, c.t};
  avatar_with_presence(painter, c.theme, initials, color, presence, cx, g.avatar_center_y, radius);
  draw_text(c.scene, c.text, c.t, label, c.theme.text_muted, label_size, cx - m.width / 2,
            g.label_top);
}

void speaking_outline(const CallCanvas& c, const Rect& tile) {
  stroke_rounded_rect(c.scene, c.t, tile, c.theme.accent, kTileRadius, 2.5);
}

// A small monitor in the tile's top-right corner: this person shares a screen.
void share_mark(const CallCanvas& c, const Rect& tile) {
  const double s = c.theme.spacing;
  // A 30×22 pill inset by the spacing from the top-right corner; a 14×9 outline and a short bar
  // inside it draw a monitor.
  const Rect pill{tile.x1 - s - 30, tile.y0 + s, tile.x1 - s, tile.y0 + s + 22};
  fill_rounded_rect(c.scene, c.t, pill, kBlack.with_alpha(kBadgeAlpha), 11);
  const vesk_ui::Point m = pill.center();
  const Rect screen{m.x - 7, m.y - 6, m.x + 7, m.y + 3};
  stroke_rounded_rect(c.scene, c.t, screen, kWhite, 2, 1.5);
  fill_rect(c.scene, c.t, kWhite, {m.x - 4, m.y + 5, m.x + 4, m.y + 6.5});
}

}  // namespace

vesk_ui::Color call_tile_color(const vesk_ui::Theme& theme) {
  return vesk_ui::Colors::lift(0.45f, theme.tokens);
}

TileContent tile_content(const ChatApp& app, const render_call::CallTile& tile) {
  // A camera picture wins even for an unknown person. Without one, a person who is not found gives
  // Nobody, and a found one gives CameraOff when audio only, else NoVideo.
  if (camera_picture(app, tile.user)) return TileContent::CameraPicture;
  if (!find_person(app, tile.user)) return TileContent::Nobody;
  return tile.audio_only ? TileContent::CameraOff : TileContent::NoVideo;
}

void draw_participant_tile(const CallCanvas& c, const Rect& tile,
                           const render_call::CallTile& who) {
  // An empty rect paints nothing at all, not even the badge.
  if (tile.is_empty()) return;
  fill_rounded_rect(c.scene, c.t, tile, call_tile_color(c.theme), kTileRadius);
  const doc::Person* person = find_person(c.app, who.user);
  switch (tile_content(c.app, who)) {
    case TileContent::CameraPicture:
      // CameraPicture is chosen only when camera_picture found a frame, so the dereference has a
      // target.
      vesk_ui::paint_image_cover(c.scene, c.t, *camera_picture(c.app, who.user), tile, kTileRadius);
      break;
    case TileContent::NoVideo:
    case TileContent::CameraOff: {
      // Radius is half of 22% of tile height, held between 16 and 46 scaled; e.g. height 300 gives
      // 66, clamped to 46, so 23 at scale 1.
      const double radius =
          std::clamp(0.22 * tile.height(), 16 * scale_of(c.theme), 46 * scale_of(c.theme)) / 2;
      // person is non-null here, since tile_content returns these two cases only for a found
      // person.
      avatar_and_label(c, tile, person->initials, static_cast<std::uint64_t>(person->color_idx),
                       static_cast<PresenceCode>(person->status), radius,
                       who.audio_only ? "Camera off" : "No video", 11.5);
      break;
    }
    case TileContent::Nobody:
      break;
  }
  if (who.speaking) speaking_outline(c, tile);
  // The badge is drawn for Nobody too, with an empty name after the icon.
  draw_tile_badge(c, tile, person ? std::string_view(person->name) : std::string_view(), who.muted);
  if (who.sharing) share_mark(c, tile);
  stroke_rounded_rect(c.scene, c.t, tile, vesk_ui::Colors::hairline_on(c.theme.panel_bg, 26),
                      kTileRadius, 1);
}

std::string tile_badge_text(std::string_view name, bool muted) {
  std::string text = muted ? "🔇" : "🎤";
  text += "  ";
  text += name;
  return text;
}

void draw_tile_badge(const CallCanvas& c, const Rect& tile, std::string_view name, bool muted) {
  const std::string text = tile_badge_text(name, muted);
  const double s = c.theme.spacing;
  const double h = row_height(c.text, c.theme);
  // A long name ends in "…" inside the tile.
  const double room = tile.width() - 2 * s - 2 * (s + 2);
  const std::string shown = ellipsize(c.text, text, 12, room);
  const vesk_ui::TextMetrics m = c.text.measure(shown, 12);
  // The pill hugs the shortened text, one row tall, one spacing in from the tile's bottom-left
  // corner.
  const Rect badge{tile.x0 + s, tile.y1 - s - h, tile.x0 + s + m.width + 2 * (s + 2), tile.y1 - s};
  fill_rounded_rect(c.scene, c.t, badge, kBlack.with_alpha(kBadgeAlpha), 8);
  // The ink, danger when muted or else white, is kept at 4.5:1 against the surface darkened by the
  // pill's black, with white as fallback.
  const Color ground = mix_color(c.theme.surface, kBlack, kBadgeAlpha);
  const Color ink = ensure_contrast(muted ? c.theme.danger : kWhite, ground, kWhite, 4.5);
  draw_text(c.scene, c.text, c.t, shown, ink, 12, badge.x0 + s + 2,
            badge.center().y - m.height / 2);
}

std::string screen_tile_caption(bool local_sharer, std::string_view sharer_name) {
  std::string text = "Live · ";
  if (local_sharer) {
    text += "Your screen";
  } else {
    text += sharer_name;
    text += "'s screen";
  }
  return text;
}

void draw_screen_tile(const CallCanvas& c, const Rect& stage, bool local_sharer,
                      std::string_view sharer_name) {
  const std::string text = screen_tile_caption(local_sharer, sharer_name);
  const double width = c.text.measure(text, 11.5).width;
  // The pill is the caption width plus 34 wide and 24 tall, 12 in from the stage's top-left; the
  // live dot sits 14 in and the text 24 in.
  const Rect pill{stage.x0 + 12, stage.y0 + 12, stage.x0 + 12 + width + 34, stage.y0 + 36};
  fill_rounded_rect(c.scene, c.t, pill, kBlack.with_alpha(kBadgeAlpha), 12);
  const double mid = pill.center().y;
  fill_circle(c.scene, c.t, c.theme.danger, pill.x0 + 14, mid, 4);
  draw_text(c.scene, c.text, c.t, text, kWhite, 11.5, pill.x0 + 24, mid - 8);
}

void draw_self_tile(const CallCanvas& c, const Rect& tile, double radius) {
  if (tile.is_empty()) return;
  // A local camera picture covers the whole tile, with no fill or label.
  if (const auto& picture = c.app.self_view.picture()) {
    vesk_ui::paint_image_cover(c.scene, c.t, *picture, tile, radius);
    return;
  }
  fill_rounded_rect(c.scene, c.t, tile, call_tile_color(c.theme), radius);
  const doc::Person* me = find_person(c.app, c.app.local_person.id);
  // Radius is half of 20% of tile height, held to 22..52 scaled; without a found local person it
  // shows "Y" with colour index 0 and no presence.
  const double avatar =
      std::clamp(0.2 * tile.height(), 22 * scale_of(c.theme), 52 * scale_of(c.theme)) / 2;
  avatar_and_label(c, tile, me ? std::string_view(me->initials) : std::string_view("Y"),
                   me ? static_cast<std::uint64_t>(me->color_idx) : 0, std::nullopt, avatar,
                   "Camera off", 12);
}

void paint_call_button(const CallCanvas& c, const Rect& rect, std::string_view text, double size,
                       const CallButtonState& state) {
  if (rect.is_empty()) return;
  const vesk_ui::Theme& theme = c.theme;
  // The base fill is a lifted token colour. Dangerous uses the danger colour outright, active
  // mixes 55% towards it, and hover then mixes 12% towards the fill's own ink.
  Color fill = vesk_ui::Colors::lift(0.72f, theme.tokens);
  if (state.dangerous) {
    fill = theme.danger;
  } else if (state.active) {
    fill = mix_color(fill, theme.danger, 0.55);
  }
  if (state.hovered) fill = mix_color(fill, theme.on_surface(fill), 0.12);
  const Color ink = theme.on_surface(fill);
  // Disabled buttons draw fill and text at 45% opacity; the ink is picked from the opaque fill
  // before that.
  const float alpha = state.enabled ? 1.0f : 0.45f;
  fill_rounded_rect(c.scene, c.t, rect, fill.multiply_alpha(alpha), 8);
  const vesk_ui::TextMetrics m = c.text.measure(text, size, 2);
  const vesk_ui::Point mid = rect.center();
  paint_text_weighted(c.scene, c.text, c.t, text, ink.multiply_alpha(alpha), size,
                      mid.x - m.width / 2, mid.y - m.height / 2, 2);
}

}  // namespace chat::app
