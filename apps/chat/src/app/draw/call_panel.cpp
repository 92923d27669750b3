/*
 * Paints the collapsed call's docked panel. From back to front it draws the frame, a drag header
 * with the call's title and participant count, the local tile at the floating rectangle, a
 * participant toggle line, a fading avatar grid and the panel buttons. Drawing uses ctx.transform
 * composed with the placement's presentation transform. Hit regions are mapped through the
 * presentation transform alone, as window-space bounding boxes. PanelPaint carries the canvas,
 * transform, hit list and both rectangles through every step.
 */
#include "app/draw/call_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <vesk_ui/image.hpp>
#include <vesk_ui/painter.hpp>
#include <vesk_ui/surface.hpp>

#include "app/chat_view.hpp"
#include "app/draw/avatar_presence.hpp"
#include "app/draw/call_geometry.hpp"
#include "app/draw/call_stage.hpp"
#include "app/draw/call_tile_paint.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "render_call/call_controls_geometry.hpp"
#include "render_call/call_stage_geometry.hpp"

namespace chat::app {
namespace {

constexpr double kPanelRadius = 16;
constexpr double kHeaderHeight = 30;
constexpr double kLocalTileRadius = 10;
constexpr double kGridCell = 42;
// The participant grid counts as shown above this progress.
constexpr float kGridVisible = 0.001f;

// Where a rectangle drawn under `shown` lands in the window (its bounding box).
Rect mapped(const vesk_ui::Affine& shown, const Rect& r) {
  // Only two opposite corners are mapped. The min and max keep the box ordered if the transform
  // flips an axis.
  const vesk_ui::Point a = shown.apply({r.x0, r.y0});
  const vesk_ui::Point b = shown.apply({r.x1, r.y1});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

struct PanelPaint {
  CallCanvas c;
  vesk_ui::Affine shown;
  std::vector<HitRegion>& hits;
  Rect panel;
  Rect tile;  // the local user's: the floating rectangle

  // Targets are stored in window coordinates, so input needs no knowledge of the panel's
  // presentation transform.
  void push(const Rect& r, HitTarget target) const {
    push_hit_region(hits, mapped(shown, r), std::move(target));
  }
};

void paint_frame(const PanelPaint& p) {
  const CallCanvas& c = p.c;
  // Shadow and edge outline are laid down before the fill, and the border after it.
  vesk_ui::surface::shadow(c.scene, c.t, p.panel, kPanelRadius);
  vesk_ui::surface::edge_outline(c.scene, c.t, p.panel, kPanelRadius);
  fill_rounded_rect(c.scene, c.t, p.panel, c.theme.panel_bg, kPanelRadius);
  vesk_ui::surface::panel_border(c.scene, c.t, p.panel, kPanelRadius, c.theme.panel_bg);
}

// The band the panel is dragged by: its grip, the call's name and how many are in it.
void paint_header(const PanelPaint& p) {
  const CallCanvas& c = p.c;
  const Rect band{p.panel.x0, p.panel.y0, p.panel.x1, p.panel.y0 + kHeaderHeight};
  // The whole header band, across the panel's full width, is the drag target.
  p.push(band, hit::CallDragHandle{});
  const double mid = band.center().x;
  fill_rounded_rect(c.scene, c.t, {mid - 14, band.y0 + 5, mid + 14, band.y0 + 8},
                    vesk_ui::Colors::hairline_on(c.theme.panel_bg, 70), 1.5);
  // The count's dot sits 58 from the right edge and its text 48. The title starts 16 in and is
  // ellipsized to end 10 before the dot.
  const double dot_x = band.x1 - 58;
  const std::string title =
      ellipsize(c.text, call_stage_title(c.app), 13, dot_x - 10 - (band.x0 + 16));
  paint_text_weighted(c.scene, c.text, c.t, title, c.theme.text_primary, 13, band.x0 + 16,
                      band.y0 + 10, 2);
  fill_circle(c.scene, c.t, c.theme.tokens_base, dot_x, band.y0 + 17, 3.5);
  const std::string count =
      std::to_string(std::max<std::size_t>(cached_call_participants(c.app).size(), 1));
  const double h = c.text.measure(count, 11.5).height;
  // Placing the text top at y0 + 17 − h/2 centres it on the dot's line at y0 + 17.
  draw_text(c.scene, c.text, c.t, count, c.theme.text_muted, 11.5, band.x1 - 48,
            band.y0 + 17 - h / 2);
}

// The local camera (or the avatar while it shows nothing), its outline, badge and status.
void paint_local_tile(const PanelPaint& p) {
  const CallCanvas& c = p.c;
  const media::LocalCall& call = c.app.call;
  draw_self_tile(c, p.tile, kLocalTileRadius);
  // Muted shows a faint 1 px outline, unmuted an accent outline 2.5 thick.
  if (call.muted) {
    stroke_rounded_rect(c.scene, c.t, p.tile, vesk_ui::Colors::hairline_on(c.theme.panel_bg, 51),
                        kLocalTileRadius, 1);
  } else {
    stroke_rounded_rect(c.scene, c.t, p.tile, c.theme.accent, kLocalTileRadius, 2.5);
  }
  draw_tile_badge(c, p.tile, "You", call.muted);
  // The status line is drawn only while a media status is set, and is ellipsized to the tile's
  // width less 20.
  if (const auto& status = c.app.media.media_status) {
    const std::string line = ellipsize(c.text, *status, 10, p.tile.width() - 20);
    draw_text(c.scene, c.text, c.t, line, c.theme.text_primary, 10, p.tile.x0 + 10, p.tile.y0 + 12);
  }
}

void paint_participant_line(const PanelPaint& p, std::size_t tiles) {
  const CallCanvas& c = p.c;
  const std::string line = render_call::participant_line_text(
      tiles, c.app.call.participants_expanded, cached_call_participants(c.app).size());
  draw_text(c.scene, c.text, c.t, ellipsize(c.text, line, 11, p.panel.width() - 28),
            c.theme.text_muted, 11, p.panel.x0 + 14, p.tile.y1 + 13);
  // The toggle's hit band runs from 8 to 30 below the tile, covering the text drawn at 13.
  p.push({p.panel.x0 + 12, p.tile.y1 + 8, p.panel.x1 - 12, p.tile.y1 + 30},
         hit::CallParticipantsToggle{});
}

// The other participants' avatars, fading in and out with the list.
void paint_participant_grid(const PanelPaint& p, const std::vector<render_call::CallTile>& tiles,
                            float progress) {
  const CallCanvas& c = p.c;
  // The opacity follows smoothstep of the clamped progress. Progress 0.25 gives 0.15625 and 0.5
  // gives 0.5.
  const double q = std::clamp(static_cast<double>(progress), 0.0, 1.0);
  // The clip stops 48 above the panel's bottom. While the dock is too short it is empty and the
  // grid is skipped.
  const Rect clip{p.panel.x0 + 8, p.tile.y1 + 30, p.panel.x1 - 8, p.panel.y1 - 48};
  if (clip.is_empty()) return;
  c.scene.push_layer(c.t, clip, static_cast<float>(q * q * (3 - 2 * q)));
  const auto columns =
      static_cast<std::size_t>(std::max(std::floor((p.panel.width() - 28) / kGridCell), 1.0));
  vesk_ui::Painter painter{c.scene, c.text, c.t};
  // The first tile, the local user's, is skipped; i counts the others from 0.
  for (std::size_t i = 0; i + 1 < tiles.size(); ++i) {
    const render_call::CallTile& who = tiles[i + 1];
    const doc::Person* person = find_person(c.app, who.user);
    // A participant with no known person leaves their cell empty, because i still advances.
    if (!person) continue;
    const double cx = p.panel.x0 + 29 + kGridCell * static_cast<double>(i % columns);
    // With 5 columns, i = 6 falls in column 1, row 1: cx = x0 + 71 and cy = tile.y1 + 93.
    const double cy = p.tile.y1 + 51 + kGridCell * static_cast<double>(i / columns);
    // The speaking ring at radius 18 sits just outside the 15-radius avatar.
    if (who.speaking) stroke_circle(c.scene, c.t, c.theme.tokens_base, cx, cy, 18, 2);
    avatar_with_presence(painter, c.theme, person->initials,
                         static_cast<std::uint64_t>(person->color_idx),
                         static_cast<PresenceCode>(person->status), cx, cy, 15);
    // The badge at the lower right uses the danger colour for muted and the muted text colour for
    // audio-only.
    if (who.muted || who.audio_only) {
      fill_circle(c.scene, c.t, c.theme.panel_bg, cx + 10.8, cy + 10.8, 6.5);
      fill_circle(c.scene, c.t, who.muted ? c.theme.danger : c.theme.text_muted, cx + 10.8,
                  cy + 10.8, 5);
    }
  }
  c.scene.pop_layer();
}

HitTarget panel_target(render_call::PanelButton button) {
  switch (button) {
    case render_call::PanelButton::Microphone:
      return hit::CallMute{};
    case render_call::PanelButton::Deafen:
      return hit::CallDeafen{};
    case render_call::PanelButton::Expand:
      return hit::CallExpand{};
    case render_call::PanelButton::Leave:
      // Leave breaks out of the switch so the return after it handles Leave and any value outside
      // the listed ones.
      break;
  }
  return hit::CallLeave{};
}

void paint_buttons(const PanelPaint& p) {
  const CallCanvas& c = p.c;
  for (const render_call::PanelButtonLayout& b : render_call::call_panel_buttons(
           p.panel, c.app.call.muted, c.app.call.deafened, c.theme.spacing)) {
    HitTarget target = panel_target(b.button);
    // A button shows as hovered when its target equals the app's hovered control.
    const bool hovered = c.app.hovered_control == target;
    // Buttons showing a label use 12 px text, and icon-only ones 14 px.
    paint_call_button(c, b.rect, b.shows_label ? b.label : b.icon, b.shows_label ? 12 : 14,
                      {b.active, b.dangerous, hovered, true});
    p.push(b.rect, std::move(target));
  }
}

}  // namespace

void draw_call_panel(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                     const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                     std::vector<HitRegion>& hits) {
  const Rect floating = floating_call_rect(app);
  const vesk_ui::Affine shown =
      app.call.placement.presentation_transform(app.bounds, chrome_or_bounds_rect(app), ctx.now);
  // The canvas draws with ctx.transform composed with shown, while PanelPaint keeps shown alone
  // for mapping hits.
  const PanelPaint p{{app, scene, text, theme, ctx.transform * shown},
                     shown,
                     hits,
                     render_call::call_panel_rect(floating, current_call_dock_height(app)),
                     floating};
  const std::vector<render_call::CallTile> tiles = call_tiles(app);
  paint_frame(p);
  paint_header(p);
  paint_local_tile(p);
  paint_participant_line(p, tiles.size());
  const float progress = app.dock_transition.progress;
  // The grid needs at least one tile besides the local one and a progress above 0.001.
  if (tiles.size() >= 2 && progress > kGridVisible) paint_participant_grid(p, tiles, progress);
  paint_buttons(p);
}

}  // namespace chat::app
