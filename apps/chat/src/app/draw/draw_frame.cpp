#include "app/draw/draw_frame.hpp"

#include <utility>

#include <vesk_ui/surface.hpp>

#include "app/draw/call_frame.hpp"
#include "app/draw/composer_geometry.hpp"
#include "app/draw/composer_panel.hpp"
#include "app/draw/conversation_header.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/focus_ring.hpp"
#include "app/draw/message_list.hpp"
#include "app/draw/thread_panel.hpp"
#include "app/draw/tooltip_paint.hpp"
#include "app/draw/window_layout.hpp"
#include "app/panes/attachment_picker.hpp"
#include "app/panes/edit_history.hpp"
#include "app/panes/emoji_picker.hpp"
#include "app/panes/nav_pane.hpp"
#include "app/panes/people_panel.hpp"

namespace chat::app {
namespace {

// Takes the display scale, sets the width flags and moves the pane animations.
void settle_panes(Frame& f) {
  update_compact_flags(f.app, f.theme.theme_scale);
}

void tick_tooltip(Frame& f) {
  f.app.tooltip.tick(f.ctx.now);
}

// The window's fill and the header band with its bottom line.
void paint_backdrop(Frame& f) {
  const vesk_ui::Affine& t = f.ctx.transform;
  fill_rect(f.scene, t, f.theme.window_bg, f.bounds);
  const Rect header = header_rect(f.app);
  fill_rect(f.scene, t, f.theme.window_bg, header);
  stroke_hline(f.scene, t, vesk_ui::surface::edge_on(f.theme.window_bg), header.x0, header.x1,
               header.y1);
}

void paint_conversation_header(Frame& f) {
  draw_conversation_header(f.app, f.scene, f.text, f.theme, f.ctx, f.hits);
}

// The message list (or the empty conversation), clipped to the room above the composer, then the
// composer or the view-only notice.
void paint_conversation(Frame& f) {
  const Rect composer = composer_rect(f.app, f.text, f.theme);
  const MessageListLayout list = layout_message_list(
      f.app, f.text, f.theme, list_geometry(f.app, composer.y0, f.theme.theme_scale));
  draw_message_list(f.app, f.scene, f.text, f.theme, f.ctx, list, f.hits);
  draw_main_composer(f.app, f.scene, f.text, f.theme, f.ctx, composer, f.hits);
}

// Dims the window behind a pane that overlays the conversation; a press on the dimmed part
// dismisses the pane.
void paint_scrim(Frame& f, const PaneAnimation& anim, bool compact) {
  const double p = pane_progress(anim);
  if (!compact || !(p > kVisibleProgress)) return;
  fill_rect(f.scene, f.ctx.transform, f.theme.scrim.multiply_alpha(static_cast<float>(0.55 * p)),
            f.bounds);
  push_hit_region(f.hits, f.bounds, hit::Dismiss{});
}

void paint_details_scrim(Frame& f) {
  paint_scrim(f, f.app.details_anim, f.app.compact_details);
}

// The thread panel while a thread is open; the people panel takes the pane otherwise.
void paint_details_pane(Frame& f) {
  if (!details_pane_visible(f.app)) return;
  if (f.app.open_thread) {
    draw_thread_panel(f.app, f.scene, f.text, f.theme, f.ctx, details_rect(f.app), f.hits);
  } else {
    draw_people_panel(f, details_rect(f.app));
  }
}

void paint_navigation_scrim(Frame& f) {
  paint_scrim(f, f.app.nav_anim, f.app.compact_nav);
}

void paint_context_menu(Frame& f) {
  if (f.app.context_menu) f.app.context_menu->draw(f.scene, f.bounds, f.text, f.theme, f.ctx);
}

// A step whose region the expanded call stage covers whole: while the stage is up it is neither
// painted (nobody would see it) nor pressable (nobody could see what they press).
template <FrameStep step>
void under_call_stage(Frame& f) {
  if (!call_stage_shown(f.app)) step(f);
}

// The frame, in painting order.
constexpr FrameStep kFrameSteps[] = {
    settle_panes,
    steer_call_dock,  // the dock's transition and the floating call's attached chrome
    tick_tooltip,
    under_call_stage<paint_backdrop>,
    under_call_stage<paint_conversation_header>,
    under_call_stage<paint_conversation>,
    under_call_stage<paint_details_scrim>,
    under_call_stage<paint_details_pane>,
    under_call_stage<paint_navigation_scrim>,
    under_call_stage<paint_navigation_pane>,  // workspace rail, sidebar, identity bar
    under_call_stage<paint_navigation_toggle>,
    paint_call,  // the expanded call stage, or the docked call panel
    paint_context_menu,
    paint_emoji_picker,
    paint_edit_history,
    paint_attachment_picker,
    paint_focus_ring,
    paint_hover_tooltip,
};

}  // namespace

void draw_window(ChatApp& app, vesk_ui::Scene& scene, const Rect& bounds,
                 vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx) {
  Frame frame{app, scene, bounds, text, theme, ctx, {}};
  for (FrameStep step : kFrameSteps) step(frame);
  app.hit_regions = std::move(frame.hits);
}

}  // namespace chat::app
