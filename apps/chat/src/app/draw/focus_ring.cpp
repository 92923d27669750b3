/*
 * Paints the keyboard focus ring. It rebuilds the list of focusable controls from this frame's hit
 * regions, keeping only those semantic_label accepts and then the first of each id. It indexes
 * that list with app.access_focus, so the step must run after the steps whose regions focus should
 * reach. An index past the list's end is cleared instead of drawn.
 */
#include "app/draw/focus_ring.hpp"

#include <unordered_set>
#include <utility>

#include "app/draw/draw_shapes.hpp"
#include "app/shell/semantic_elements.hpp"

namespace chat::app {

std::vector<FocusControl> collect_focus_controls(const ChatApp& app,
                                                 std::span<const HitRegion> regions) {
  std::vector<FocusControl> controls;
  for (const HitRegion& region : regions) {
    if (!semantic_label(app, region.target)) continue;
    controls.push_back({hit_target_id(region.target),
                        region.target,
                        {region.x0, region.y0, region.x1, region.y1}});
  }
  return controls;
}

std::vector<FocusControl> dedupe_focus_controls(std::vector<FocusControl> controls) {
  std::unordered_set<std::string> seen;
  std::vector<FocusControl> first;
  first.reserve(controls.size());
  for (FocusControl& control : controls) {
    // insert reports true only the first time an id is seen, so the earliest region in hit-list
    // order stands for that id.
    if (seen.insert(control.id).second) first.push_back(std::move(control));
  }
  return first;
}

void paint_focus_ring(Frame& f) {
  if (!f.app.access_focus) return;
  const std::vector<FocusControl> controls =
      dedupe_focus_controls(collect_focus_controls(f.app, f.hits));
  // A focus index beyond this frame's controls, left over from a frame with more of them, is
  // cleared rather than kept.
  if (*f.app.access_focus >= controls.size()) {
    f.app.access_focus.reset();
    return;
  }
  const Rect& r = controls[*f.app.access_focus].rect;
  // The ring sits 2 outside the control on every side, with radius 9 and a stroke 2 wide.
  stroke_rounded_rect(f.scene, f.ctx.transform, {r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y1 + 2},
                      f.theme.focus_border, 9, 2);
}

}  // namespace chat::app
