/*
 * Finds the hit target under the pointer and keeps it only when it is one of the call panel's
 * controls; a change is stored as the app's hovered control together with a redraw request.
 */
#include "app/input/hovered_control.hpp"

#include <cstddef>
#include <utility>
#include <variant>

#include "app/chat_app.hpp"

namespace chat::app {
namespace {

template <typename T>
std::size_t index_of() {
  // The variant index of alternative T, read off a default-constructed T, so every T used here
  // must be default-constructible.
  return HitTarget(T{}).index();
}

// The call panel's buttons follow one another in the targets' order.
bool is_call_control(const HitTarget& target) {
  return target.index() >= index_of<hit::CallParticipantsToggle>() &&
         target.index() <= index_of<hit::CallLeave>();
}

}  // namespace

bool update_hovered_control(ChatApp& app) {
  std::optional<HitTarget> under =
      hit_target_at(app.hit_regions, app.pointer_pos.x, app.pointer_pos.y);
  if (under && !is_call_control(*under)) under.reset();
  if (under == app.hovered_control) return false;
  app.hovered_control = std::move(under);
  app.redraw_requested = true;
  return true;
}

}  // namespace chat::app
