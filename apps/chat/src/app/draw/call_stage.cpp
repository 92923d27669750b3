/*
 * Paints the expanded call over the whole window bounds. It fills a scrim-dimmed ground and adds a
 * centred title and subtitle. It then paints either a shared-screen stage with the other
 * participants' tiles, or only those tiles, followed by the local tile and the control bar.
 * draw_call_stage first refreshes the call dock so its metrics can place the titles. It then
 * builds one CallCanvas under the frame transform and hands it to every painter. call_stage_layout
 * decides where the share stage, grid cells, first tile and controls go, and the painting order
 * puts later pieces on top.
 */
#include "app/draw/call_stage.hpp"

#include <algorithm>
#include <string>

#include <vesk_ui/image.hpp>
#include <vesk_ui/surface.hpp>

#include "app/chat_view.hpp"
#include "app/draw/call_geometry.hpp"
#include "app/draw/call_tile_paint.hpp"
#include "app/draw/color_math.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/ui_text.hpp"

namespace chat::app {
namespace {

// Corner radius of the share stage, its inner placeholder card and its outline.
constexpr double kStageRadius = 16;

// The latest picture shared by `sharer`, or null while none has arrived; the pointer stays owned
// by the media frame map entry.
const vesk_ui::Image* screen_picture(const ChatApp& app, const std::string& sharer) {
  auto it = app.media.screen_frames.find(sharer);
  return it == app.media.screen_frames.end() ? nullptr : it->second.get();
}

// Centres the text on cx with its top at y; e.g. a 200-wide title at cx 640 starts at x 540.
void paint_centred(const CallCanvas& c, std::string_view text, Color color, double size, int weight,
                   double cx, double y) {
  const double w = c.text.measure(text, size, weight).width;
  paint_text_weighted(c.scene, c.text, c.t, text, color, size, cx - w / 2, y, weight);
}

// While no picture of the shared screen has arrived: a drawn monitor and what is going on.
void paint_share_placeholder(const CallCanvas& c, const Rect& s, bool local,
                             const std::string& name) {
  const vesk_ui::Theme& theme = c.theme;
  fill_rounded_rect(c.scene, c.t, s, call_tile_color(theme), kStageRadius);
  // Inset of the inner card: 14% of the stage's shorter side, at most 90; e.g. a 1000×600 stage
  // gives min(84, 90) = 84.
  const double i = std::min(std::min(s.width(), s.height()) * 0.14, 90.0);
  const Rect card{s.x0 + i, s.y0 + i, s.x1 - i, s.y1 - i};
  // A stage no larger than twice the inset yields an empty card, which is skipped so nothing
  // inverted is drawn.
  if (!card.is_empty()) {
    vesk_ui::surface::card(c.scene, c.t, card, kStageRadius,
                           vesk_ui::Colors::lift(0.35f, theme.tokens));
    stroke_rounded_rect(c.scene, c.t, card, vesk_ui::Colors::hairline_on(theme.panel_bg, 26),
                        kStageRadius, 1);
  }
  const vesk_ui::Point centre = s.center();
  const double cx = centre.x, cy = centre.y;
  // The monitor is 20% of the stage height held to 44..120 wide and 0.62 of that tall, resting on
  // the centre line so stand and base hang below; e.g. height 600 gives 120 by 74.4.
  const double sw = std::clamp(0.2 * s.height(), 44.0, 120.0);
  const double sh = 0.62 * sw;
  const Rect screen{cx - sw / 2, cy - sh, cx + sw / 2, cy};
  fill_rounded_rect(c.scene, c.t, screen, theme.field_bg, 8);
  stroke_rounded_rect(c.scene, c.t, screen, theme.accent, 8, 2);
  const Rect stand{cx - 0.06 * sw, cy, cx + 0.06 * sw, cy + 0.16 * sh};
  fill_rounded_rect(c.scene, c.t, stand, theme.text_muted, 2);
  const Rect base{cx - 0.22 * sw, stand.y1, cx + 0.22 * sw, stand.y1 + 0.09 * sh};
  fill_rounded_rect(c.scene, c.t, base, theme.text_muted, 3);
  const std::string headline =
      local ? std::string("You're sharing your screen") : name + " is sharing a screen";
  const std::string detail =
      local ? "Everyone in the call sees your screen" : "Connecting to the shared screen…";
  // The texts get the card's width less 24 of padding; ellipsize shortens anything longer to fit
  // it.
  const double room = s.width() - 2 * i - 24;
  const double top = base.y1 + 16;
  paint_centred(c, ellipsize(c.text, headline, 15, room), theme.text_primary, 15, 3, cx, top);
  // The detail line sits one headline line height plus 4 below the headline's top.
  paint_centred(c, ellipsize(c.text, detail, 12, room), theme.text_muted, 12, 0, cx,
                top + c.text.line_height(15, 3) + 4);
}

void paint_share_stage(const CallCanvas& c, const Rect& s, const std::string& sharer) {
  const bool local = sharer == c.app.local_person.id;
  const std::string name = person_display_name(c.app, sharer);
  // A received picture replaces the placeholder and takes a 1-wide accent outline; without one the
  // placeholder gets a 2-wide outline. The caption pill goes on top in both cases.
  if (const vesk_ui::Image* picture = screen_picture(c.app, sharer)) {
    // The picture covers the stage whole, so the black under it never shows.
    vesk_ui::paint_image_cover(c.scene, c.t, *picture, s, kStageRadius);
    draw_screen_tile(c, s, local, name);
    stroke_rounded_rect(c.scene, c.t, s, c.theme.accent, kStageRadius, 1);
    return;
  }
  paint_share_placeholder(c, s, local, name);
  draw_screen_tile(c, s, local, name);
  stroke_rounded_rect(c.scene, c.t, s, c.theme.accent, kStageRadius, 2);
}

// The local user's tile over its grid cell: the camera, or the avatar while it shows nothing.
void paint_local_tile(const CallCanvas& c, const Rect& tile) {
  const media::LocalCall& call = c.app.call;
  // The camera picture or avatar comes first, then the host badge with the mute state; a muted
  // tile gets a thin hairline in place of the 2.5-wide outline.
  draw_self_tile(c, tile, kTileRadius);
  draw_tile_badge(c, tile, "You (host)", call.muted);
  if (call.muted) {
    stroke_rounded_rect(c.scene, c.t, tile, vesk_ui::Colors::hairline_on(c.theme.panel_bg, 51),
                        kTileRadius, 1.5);
  } else {
    stroke_rounded_rect(c.scene, c.t, tile, c.theme.tokens_base, kTileRadius, 2.5);
  }
}

// Paints the bar's ground, border and outline, then each button. Hover is shown only on enabled
// buttons, and only enabled buttons push hit regions, so a disabled one neither lights up nor
// takes clicks.
void paint_controls(Frame& f, const CallCanvas& c, const CallControls& controls) {
  fill_rounded_rect(c.scene, c.t, controls.bar, c.theme.panel_bg, 16);
  vesk_ui::surface::panel_border(c.scene, c.t, controls.bar, 16, c.theme.panel_bg);
  vesk_ui::surface::edge_outline(c.scene, c.t, controls.bar, 16);
  for (const CallControl& b : controls.buttons) {
    const bool hovered = b.enabled && f.app.hovered_control == b.target;
    paint_call_button(c, b.rect, b.label, 13, {b.active, b.dangerous, hovered, b.enabled});
    if (b.enabled) push_hit_region(f.hits, b.rect, b.target);
  }
}

}  // namespace

// Falls back to "Call" when the call's channel id finds no channel.
std::string call_stage_title(const ChatApp& app) {
  const doc::Channel* channel = find_channel(app, app.call.channel_id);
  return channel ? channel->name : "Call";
}

std::string call_stage_subtitle(const ChatApp& app, std::size_t tiles,
                                const std::optional<std::string>& sharer) {
  // Without a sharer the text stops at the count; the local id reads "You are", any other id its
  // author label plus " is".
  std::string text = std::to_string(tiles) + " in the call";
  if (!sharer) return text;
  const std::string who =
      *sharer == app.local_person.id ? std::string("You are") : author_label(app, *sharer) + " is";
  return text + " · " + who + " sharing a screen";
}

void draw_call_stage(Frame& f) {
  ChatApp& app = f.app;
  // Refreshes the dock first because its metrics are read below for the title offsets; it is
  // handed the redraw flag as well.
  refresh_call_dock(app.call_dock, f.text, f.theme, ui_catalog(), app.redraw_requested);
  const CallCanvas c{app, f.scene, f.text, f.theme, f.ctx.transform};
  const vesk_ui::Theme& theme = f.theme;
  const Rect& b = f.bounds;
  // The window's ground under the scrim, filled at once as the two would blend.
  const Color ground = vesk_ui::composite_over(theme.scrim, theme.window_bg);
  fill_rect(c.scene, c.t, ground, b);
  // The scrim darkens a light theme's ground too: the texts on it follow the dimmed ground.
  const Color title_ink = theme.on_surface(ground);
  // The subtitle ink is muted text raised to 4.5:1 against the dimmed ground, with the title ink
  // as fallback.
  const Color subtitle_ink = ensure_contrast(theme.text_muted, ground, title_ink, 4.5);

  const render_call::CallDockMetrics& m = app.call_dock.metrics;
  const double cx = b.center().x;
  // Text room is the width less the stage inset on both sides, never negative.
  const double room = std::max(b.width() - 2 * theme.stage_inset, 0.0);
  const double title_y = b.y0 + m.top_inset;
  paint_centred(c, ellipsize(c.text, call_stage_title(app), 20, room), title_ink, 20, 3, cx,
                title_y);
  const std::vector<render_call::CallTile> tiles = call_tiles(app);
  // The sharer, if any, changes both the subtitle and the layout chosen below.
  const std::optional<std::string> sharer = call_tile_keys(app);
  paint_centred(c, ellipsize(c.text, call_stage_subtitle(app, tiles.size(), sharer), 12, room),
                subtitle_ink, 12, 0, cx, title_y + m.title_line + m.small_gap);

  const CallStageLayout stage = call_stage_layout(app, tiles.size(), sharer.has_value());
  // The share stage paints only when a sharer exists and the layout gave it a rect.
  if (sharer && stage.grid.share_stage) paint_share_stage(c, *stage.grid.share_stage, *sharer);
  // The local user's tile (the first) is painted over its cell below.
  for (std::size_t i = 1; i < tiles.size() && i < stage.grid.tiles.size(); ++i)
    draw_participant_tile(c, stage.grid.tiles[i], tiles[i]);
  // Its rect comes from stage.first_tile, not grid cell 0; the controls follow so they sit above
  // every tile.
  paint_local_tile(c, stage.first_tile);
  paint_controls(f, c, stage.controls);
}

}  // namespace chat::app
