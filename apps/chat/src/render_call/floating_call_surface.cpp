/*
 * Builds what the window hands the desktop for a call's floating surface, keyed by an id made from
 * the channel id. It decides, frame by frame, who paints the collapsed call panel: the window, the
 * surface or both. call_panel_painters reads the three surface flags, and call_surface_layout
 * reports the surface only while the surface paints. handle_call_surface_event turns this
 * surface's desktop answers into changes of the placement and the flags, which the next painter
 * decision reads.
 */
#include "render_call/floating_call_surface.hpp"

#include <type_traits>
#include <variant>

namespace chat::render_call {
namespace {

constexpr std::string_view kSurfacePrefix = "chat-call:";
constexpr std::string_view kContentPrefix = "active-call:";
constexpr double kOuterMargin = 8;

}  // namespace

std::string call_surface_id(std::string_view channel_id) {
  std::string id(kSurfacePrefix);
  id.append(channel_id);
  return id;
}

Rect grown(const Rect& r, double by) {
  return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

vesk_ui::CallSurfaceRequest call_surface_spec(std::string_view channel_id,
                                              std::string_view application_id, const Rect& floating,
                                              std::optional<Rect> panel) {
  vesk_ui::CallSurfaceRequest request;
  request.surface_id = call_surface_id(channel_id);
  request.title = "Active call";
  request.owner = std::string(application_id);
  request.content_id = std::string(kContentPrefix);
  request.content_id.append(channel_id);
  request.placement = floating;
  request.width = floating.width();
  request.height = floating.height();
  request.keep_above = true;
  // The outer rectangle is the whole panel plus 8 px on every side, matching what
  // call_surface_layout reports.
  if (panel) request.outer = grown(*panel, kOuterMargin);
  return request;
}

CallPanelPainters call_panel_painters(bool in_call, bool expanded, bool detached,
                                      const CallSurfaceFlags& flags) {
  // Expanded, or out of a call, neither painter draws the floating panel.
  if (!in_call || expanded) return {};
  bool on_surface = detached || flags[2];
  // The window stops painting only once the surface both paints and shows the panel. A detached
  // panel with all flags false gives {true, true}; after a placement answer with shown set it
  // gives {false, true}.
  return {!(flags[1] && on_surface), on_surface};
}

std::vector<vesk_ui::CallSurfaceLayout> call_surface_layout(const CallPanelPainters& painters,
                                                            std::string_view channel_id,
                                                            const Rect& floating, const Rect& panel,
                                                            const CallSurfaceFlags& flags) {
  if (!painters.surface) return {};
  return {{call_surface_id(channel_id), floating, grown(panel, kOuterMargin), flags[2]}};
}

void handle_call_surface_event(vesk_ui::FloatingPlacement& placement, CallSurfaceFlags& flags,
                               std::string_view channel_id, const vesk_ui::CallSurfaceEvent& event,
                               const Rect& bounds, const Rect& attached_area) {
  // Answers for other surfaces leave both the placement and the flags untouched.
  if (vesk_ui::surface_id_of(event) != call_surface_id(channel_id)) return;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, vesk_ui::SurfacePlaced>) {
          std::optional<Rect> r = vesk_ui::floating_surface::protocol_rect(e.rect, e.origin);
          // A rectangle the protocol conversion rejects drops the whole answer, so the shown flag
          // does not change either.
          if (!r) return;
          placement.place_on_desktop(*r);
          placement.clear_transient_markers();
          placement.set_origin(e.origin);
          flags[1] = e.shown;
        } else if constexpr (std::is_same_v<E, vesk_ui::SurfaceRectReported>) {
          // A reported rectangle raises the first two flags only while the placement is detached.
          if (vesk_ui::floating_surface::protocol_rect(e.rect) && placement.is_detached()) {
            flags[0] = true;
            flags[1] = true;
          }
        } else if constexpr (std::is_same_v<E, vesk_ui::SurfaceAdopted>) {
          placement.confirm_app_adoption(bounds);
        } else {
          // Every other answer kind reattaches the panel to the window, using the attached area.
          placement.reattach_to_app(bounds, attached_area);
        }
      },
      event);
}

}  // namespace chat::render_call
