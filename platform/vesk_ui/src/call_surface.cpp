/*
 * Reads the surface id from any call-surface event, finds the hit under a point, and gives call
 * surfaces full opacity and no input regions by default.
 */
#include "vesk_ui/call_surface.hpp"

namespace vesk_ui {

const std::string& surface_id_of(const CallSurfaceEvent& event) {
  return std::visit([](const auto& e) -> const std::string& { return e.surface_id; }, event);
}

const SurfaceHit* surface_hit_at(const SurfaceHits& hits, Point p) {
  // Scanned from the back, so a later hit wins where rects overlap.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it)
    if (it->rect.contains(p)) return &*it;
  return nullptr;
}

std::uint8_t CallSurface::call_surface_opacity() const {
  return 255;
}

std::vector<Rect> CallSurface::call_surface_input_regions() const {
  return {};
}

}  // namespace vesk_ui
