// The window as its own call surface: the floating call panel painted on a surface of its own
// while it is out of the window, the surface the window wants, and the desktop's answers.

#include <utility>

#include "app/chat_app.hpp"
#include "app/draw/call_geometry.hpp"
#include "app/draw/call_panel.hpp"
#include "render_call/floating_call_surface.hpp"

namespace chat::app {
namespace {

vesk_ui::SurfaceHit surface_hit(const HitRegion& region) {
  // The drag handle becomes a Drag hit so the desktop can move the surface by it; every other
  // region becomes Activate. Each keeps its rectangle and target id.
  const bool drag = std::holds_alternative<hit::CallDragHandle>(region.target);
  return {{region.x0, region.y0, region.x1, region.y1},
          hit_target_id(region.target),
          drag ? vesk_ui::SurfaceHitRole::Drag : vesk_ui::SurfaceHitRole::Activate};
}

}  // namespace

std::optional<vesk_ui::CallSurfaceRequest> ChatApp::take_pending_call_event() {
  // exchange hands out the pending request and leaves none behind, so each request is taken only
  // once.
  return std::exchange(pending_call_event, std::nullopt);
}

void ChatApp::paint_call_surface(vesk_ui::CallSurfacePainter& painter, vesk_ui::SurfaceHits& hits) {
  // Cleared first, so a paint without a surface painter leaves no regions from the previous paint.
  call_surface_hits.clear();
  if (!call_panel_painters(*this).surface) return;
  draw_call_panel(*this, painter.scene, painter.text, painter.theme, painter.ctx,
                  call_surface_hits);
  // Every region the panel pushed is passed to the toolkit in the same order.
  for (const HitRegion& region : call_surface_hits) hits.push_back(surface_hit(region));
}

std::vector<vesk_ui::CallSurfaceLayout> ChatApp::call_surface_layout() const {
  const render_call::CallPanelPainters painters = call_panel_painters(*this);
  if (!painters.surface) return {};
  return render_call::call_surface_layout(painters, call.channel_id, floating_call_rect(*this),
                                          current_call_panel_rect(*this), call.surface_flags);
}

std::optional<std::string> ChatApp::call_surface_id() const {
  if (!call.in_call) return std::nullopt;
  return render_call::call_surface_id(call.channel_id);
}

void ChatApp::set_attached_chrome_rect(const Rect& rect) {
  chrome_rect = rect;
}

void ChatApp::handle_call_surface_event(const vesk_ui::CallSurfaceEvent& event) {
  // Events outside a call are ignored. Otherwise the placement and surface flags are updated
  // against the window and chrome rects, and a redraw is requested.
  if (!call.in_call) return;
  render_call::handle_call_surface_event(call.placement, call.surface_flags, call.channel_id, event,
                                         bounds, chrome_or_bounds_rect(*this));
  redraw_requested = true;
}

}  // namespace chat::app
