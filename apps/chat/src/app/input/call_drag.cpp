/*
 * The functions run in the order press, moves, release. follow_call_drag and end_call_drag return
 * false when no drag is in progress, so the caller can pass the event on. Each step requests a
 * redraw.
 */
#include "app/input/call_drag.hpp"

#include "actions/contexts.hpp"
#include "app/chat_app.hpp"
#include "app/draw/call_geometry.hpp"
#include "render_call/floating_call_surface.hpp"

namespace chat::app {

void begin_call_drag(ChatApp& app) {
  const Rect grabbed = floating_call_rect(app);
  vesk_ui::FloatingPlacement& placement = app.call.placement;
  // The placement takes the panel's current size before the drag starts, so the dragged box
  // matches what is drawn.
  placement.set_size(grabbed.width(), grabbed.height());
  placement.begin_drag(app.pointer_pos, app.bounds, chrome_or_bounds_rect(app));
  app.redraw_requested = true;
}

bool follow_call_drag(ChatApp& app) {
  vesk_ui::FloatingPlacement& placement = app.call.placement;
  if (!placement.is_dragging()) return false;
  // When update_drag reports true, a call-surface spec for the current floating and panel
  // rectangles is queued in pending_call_event.
  if (placement.update_drag(app.pointer_pos, chrome_or_bounds_rect(app), app.bounds)) {
    app.pending_call_event =
        render_call::call_surface_spec(app.call.channel_id, actions::kApplicationId,
                                       floating_call_rect(app), current_call_panel_rect(app));
  }
  // Nothing is hovered while the panel moves.
  app.hovered_control.reset();
  app.redraw_requested = true;
  return true;
}

bool end_call_drag(ChatApp& app) {
  vesk_ui::FloatingPlacement& placement = app.call.placement;
  if (!placement.is_dragging()) return false;
  placement.end_drag(chrome_or_bounds_rect(app));
  app.redraw_requested = true;
  return true;
}

}  // namespace chat::app
