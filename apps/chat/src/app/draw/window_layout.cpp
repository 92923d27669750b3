/*
 * Builds the layout tree: a full-window root holding one absolutely positioned node for the call
 * video. apply_layout maps the computed layout back onto app state: the window bounds, the
 * floating call placement's size and the self view's position. The remaining functions derive pane
 * and header rectangles from app.bounds, the compact flags and the pane animations, which
 * apply_layout and update_compact_flags set.
 */
#include "app/draw/window_layout.hpp"

#include <algorithm>

#include "app/draw/call_geometry.hpp"

namespace chat::app {

layout::NodeId build_layout(ChatApp& app, layout::LayoutTree& tree,
                            vesk_ui::WidgetRegistry& registry) {
  using layout::Dimension;
  // Where the call video goes: the camera preview is laid out and drawn there. Expanded, it is
  // the local tile of the stage as the last layout placed it; floating, the placement's share
  // of the window, moved onto the floating rectangle in apply_layout.
  layout::Style video;
  video.position = layout::Position::Absolute;
  if (app.call.expanded) {
    const Rect r = floating_call_rect(app);
    // A rectangle of one pixel or less counts as not placed yet, and the node gets zero size at
    // the window's origin.
    const bool sized = r.width() > 1 && r.height() > 1;
    video.inset = {Dimension::length(sized ? r.x0 - app.bounds.x0 : 0),
                   Dimension::length(sized ? r.y0 - app.bounds.y0 : 0), Dimension::automatic(),
                   Dimension::automatic()};
    video.size = {Dimension::length(sized ? r.width() : 0),
                  Dimension::length(sized ? r.height() : 0)};
  } else {
    // While floating, the node takes fixed window fractions; apply_layout shifts it onto where the
    // placement actually is.
    video.inset = {Dimension::percent(kFloatingLeft), Dimension::percent(kFloatingTop),
                   Dimension::automatic(), Dimension::automatic()};
    video.size = {Dimension::percent(kFloatingWidth), Dimension::percent(kFloatingHeight)};
  }
  const layout::NodeId video_node = tree.new_leaf(video);
  registry.register_widget(video_node, app.self_view);
  // Kept so apply_layout can find the video node again.
  app.video_node = video_node;

  layout::Style window;
  window.position = layout::Position::Relative;
  window.size = {Dimension::percent(1.0), Dimension::percent(1.0)};
  // The child is fresh and the style plain: the tree cannot refuse it.
  const layout::NodeId root = *tree.new_with_children(window, {video_node});
  registry.register_widget(root, app);
  app.root_node = root;
  return root;
}

void apply_layout(ChatApp& app, const layout::LayoutTree& tree, layout::NodeId node,
                  vesk_ui::Point parent_offset) {
  const std::optional<layout::Layout> computed = tree.layout(node);
  // A node with no computed layout leaves the bounds and the placement untouched.
  if (!computed) return;
  const double x = parent_offset.x + computed->location.x;
  const double y = parent_offset.y + computed->location.y;
  app.bounds = {x, y, x + computed->size.width, y + computed->size.height};
  if (!app.call.expanded) {
    vesk_ui::FloatingPlacement& placement = app.call.placement;
    // The placement's size follows the window: a 1200 by 800 window gives 300 by 184.
    placement.set_size(app.bounds.width() * kFloatingWidth, app.bounds.height() * kFloatingHeight);
    attach_call_chrome(app);
  }
  if (!app.video_node) return;
  if (app.call.expanded) {
    app.self_view.apply_layout(tree, *app.video_node, {x, y});
    return;
  }
  // The video lands on the floating rectangle wherever the placement has put it.
  const Rect r = floating_call_rect(app);
  vesk_ui::Point offset{r.x0, r.y0};
  // Subtracting the node's own location cancels the inset it was laid out at. A node at x 606 with
  // the rectangle at 700 gives an offset of 94, and 94 plus 606 lands the video at 700.
  if (const std::optional<layout::Layout> node = tree.layout(*app.video_node)) {
    offset.x -= node->location.x;
    offset.y -= node->location.y;
  }
  app.self_view.apply_layout(tree, *app.video_node, offset);
}

void update_compact_flags(ChatApp& app, float scale) {
  app.ui_scale = scale;
  // Scales below 1 are treated as 1. A 2080-pixel window at scale 2 is 1040 logical: not below
  // kDetailsBreakpoint, so the details pane docks.
  const double logical_width = app.bounds.width() / std::max(static_cast<double>(scale), 1.0);
  // The negated test also rejects NaN, so a window under 1 logical unit wide keeps its earlier
  // flags and animations.
  if (!(logical_width >= 1)) return;
  app.compact_nav = logical_width < kNavBreakpoint;
  app.compact_details = logical_width < kDetailsBreakpoint;
  set_compact(app.nav_anim, app.compact_nav);
  set_compact(app.details_anim, app.compact_details);
  const bool nav_moving = tick(app.nav_anim, app.compact_nav);
  const bool details_moving = tick(app.details_anim, app.compact_details);
  // Another frame is requested while either pane animation is still moving.
  app.animation_requested = nav_moving || details_moving;
}

bool details_pane_visible(const ChatApp& app) {
  return pane_drawn(app.details_anim, app.compact_details);
}

double content_left(const ChatApp& app) {
  // Only a docked, shown nav pane pushes the content right by its width; an overlaying one lies
  // over it.
  return !app.compact_nav && pane_shown(app.nav_anim) ? app.bounds.x0 + kNavPaneWidth
                                                      : app.bounds.x0;
}

double content_right(const ChatApp& app) {
  return !app.compact_details && pane_shown(app.details_anim) ? app.bounds.x1 - kDetailsPaneWidth
                                                              : app.bounds.x1;
}

double nav_pane_x(const ChatApp& app) {
  if (!app.compact_nav) return app.bounds.x0;
  // When compact, the pane slides in from the left. At eased 0 it lies wholly off-screen at x0 -
  // 316, and at eased 1 it sits at x0.
  return app.bounds.x0 - kNavPaneWidth * (1 - eased(app.nav_anim));
}

Rect details_rect(const ChatApp& app) {
  const Rect& b = app.bounds;
  if (!app.compact_details) return {b.x1 - kDetailsPaneWidth, b.y0, b.x1, b.y1};
  // A compact details pane with an open thread covers the whole window.
  if (app.open_thread) return b;
  // Otherwise it slides in from the right edge by the eased share of its width.
  const double x = b.x1 - kDetailsPaneWidth * eased(app.details_anim);
  return {x, b.y0, x + kDetailsPaneWidth, b.y1};
}

Rect header_rect(const ChatApp& app) {
  return {content_left(app), app.bounds.y0, content_right(app),
          app.bounds.y0 + kHeaderHeight * app.ui_scale};
}

bool has_open_popup(const ChatApp& app) {
  return app.context_menu && app.context_menu->is_open();
}

std::optional<Rect> popup_rect(const ChatApp& app) {
  if (!has_open_popup(app)) return std::nullopt;
  return app.context_menu->rect();
}

}  // namespace chat::app
