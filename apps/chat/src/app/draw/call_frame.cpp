/*
 * Runs the call's part of each frame. steer_call_dock must run before painting: it advances the
 * participant list's transition and, in a collapsed call, gives the placement chrome sized by that
 * progress. paint_call then draws either the expanded stage or the docked panel, the latter only
 * when window_paints_call_panel says the window owns it.
 */
#include "app/draw/call_frame.hpp"

#include "app/draw/call_geometry.hpp"
#include "app/draw/call_panel.hpp"
#include "app/draw/call_stage.hpp"
#include "render_call/floating_call_surface.hpp"

namespace chat::app {
namespace {

// Above this display scale the panel is the call surface's to paint.
constexpr float kDockedPanelMaxScale = 1.25f;
// With this many tiles or more the participant list stays closed.
constexpr std::size_t kListedTilesLimit = 13;

}  // namespace

void steer_call_dock(Frame& f) {
  ChatApp& app = f.app;
  DockTransition& dock = app.dock_transition;
  if (!app.call.in_call) {
    // Outside a call the transition's flags are cleared only once it has stopped animating.
    if (!dock.transition.animating()) dock.transition.clear_flags();
    return;
  }
  // The list stays closed from 13 tiles on, even when participants_expanded is set.
  const bool open = app.call.participants_expanded && call_tiles(app).size() < kListedTilesLimit;
  dock.transition.set_open(open, f.theme.standard_motion(), f.ctx.now);
  dock.transition.update(f.ctx.now);
  dock.progress = dock.transition.progress();
  dock.animating = dock.transition.animating();
  // The chrome is attached after the progress update, so its dock height matches this frame.
  if (app.call.expanded) return;
  attach_call_chrome(app);
}

bool window_paints_call_panel(const ChatApp& app) {
  const render_call::CallPanelPainters painters = call_panel_painters(app);
  if (!painters.window) return false;
  // When the window can paint the panel and the surface cannot, the window paints it even above
  // scale 1.25.
  return app.ui_scale <= kDockedPanelMaxScale || !painters.surface;
}

bool call_stage_shown(const ChatApp& app) {
  return app.call.in_call && app.call.expanded;
}

void paint_call(Frame& f) {
  if (!f.app.call.in_call) return;
  if (f.app.call.expanded) {
    draw_call_stage(f);
  } else if (window_paints_call_panel(f.app)) {
    draw_call_panel(f.app, f.scene, f.text, f.theme, f.ctx, f.hits);
  }
}

}  // namespace chat::app
