/*
 * FrameCycle splits a frame into three calls. layout rebuilds the layout tree and widget registry
 * from the root and places the root below a top offset. draw clears the scene and paints the root
 * into the stored rectangle. finish gathers animation, redraw and call requests and empties the
 * registry, so each finish needs a layout in the same frame.
 */
#include "vesk_ui/launch_frame.hpp"

#include <algorithm>

namespace vesk_ui {

std::optional<LayoutError> FrameCycle::layout(Widget& root, layout::Extent logical_size,
                                              double top) {
  tree_.clear();
  registry_.clear();
  layout::NodeId node = root.build_layout(tree_, registry_);
  if (!tree_.has_node(node)) {
    return LayoutError{"the widget's layout node " + std::to_string(node) + " does not exist"};
  }
  // For example, top 30 in a height of 600 leaves 570 for layout and shifts the root down by 30. A
  // top beyond the height leaves zero height.
  top = std::clamp(top, 0.0, logical_size.height);
  tree_.compute_layout(node, {logical_size.width, logical_size.height - top});
  std::optional<layout::Layout> computed = tree_.layout(node);
  if (!computed) return LayoutError{"the layout of the widget's node was not computed"};
  // Stored as window coordinates x0, y0, x1, y1, with the top offset added to both y values.
  root_rect_ = {computed->location.x, top + computed->location.y,
                computed->location.x + computed->size.width,
                top + computed->location.y + computed->size.height};
  root.apply_layout(tree_, node, Point{0, top});
  return std::nullopt;
}

void FrameCycle::draw(Widget& root, Scene& scene, TextRenderer& text, const Theme& theme,
                      DrawCtx& ctx, const PresenceCtx& presence,
                      const PermissionContext& permissions) {
  scene.clear(theme.window_bg);
  if (root.draws_with_presence()) {
    root.draw_with_presence(scene, root_rect_, text, theme, ctx, presence, permissions);
  } else {
    root.draw(scene, root_rect_, text, theme, ctx);
  }
}

FrameRequests FrameCycle::finish(Widget& root) {
  FrameRequests requests;
  requests.animation = root.needs_animation_frame();
  requests.redraw = root.take_redraw_request();
  requests.call = root.call_active();
  // The root was already counted. Each widget's call is placed before the ||, so every widget's
  // redraw request is taken even once one is found.
  for (const auto& [node, widget] : registry_.entries()) {
    if (widget == &root) continue;
    requests.animation = widget->needs_animation_frame() || requests.animation;
    requests.redraw = widget->take_redraw_request() || requests.redraw;
  }
  // Emptied here so stale widget pointers do not survive into the next frame.
  registry_.clear();
  return requests;
}

}  // namespace vesk_ui
