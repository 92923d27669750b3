/*
 * Tests the window layout helpers on a `chat_app_base()` app: compact flags from the width and
 * scale, the docked or overlaid columns, the sliding navigation pane, header height, layout tree
 * placement, popup rect and chrome rect. Most tests set `bounds`, then call `update_compact_flags`
 * before querying the geometry functions, because those functions read the flags and `ui_scale`
 * that the call stores.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/draw/call_geometry.hpp"
#include "app/draw/window_layout.hpp"

namespace chat::app {
namespace {

TEST(WindowLayout, WidthBreakpointsUseTheLogicalWidth) {
  struct Case {
    double width;
    float scale;
    bool compact_nav;
    bool compact_details;
  };
  // Breakpoints are in logical pixels, width divided by the scale: 1600 at scale 2 is 800, so
  // navigation docks (800 ≥ 760) but details stay compact (800 < 1040), and 1500 at scale 2 is
  // 750, under 760. At scale 0.5 the width of 900 is used as is, yet `ui_scale` still stores 0.5.
  const std::vector<Case> cases = {
      {759, 1, true, true},     {760, 1, false, true},  {1039, 1, false, true},
      {1040, 1, false, false},  {1600, 2, false, true}, {1500, 2, true, true},
      {900, 0.5f, false, true},  // scales below 1 count as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " at " << c.scale);
    auto app = chat_app_base();
    app->bounds = {0, 0, c.width, 700};
    update_compact_flags(*app, c.scale);
    EXPECT_EQ(app->ui_scale, c.scale);
    EXPECT_EQ(app->compact_nav, c.compact_nav);
    EXPECT_EQ(app->compact_details, c.compact_details);
  }
}

TEST(WindowLayout, AWindowWithoutASizeKeepsItsFlags) {
  auto app = chat_app_base();
  app->bounds = {0, 0, 500, 700};
  update_compact_flags(*app, 1);
  ASSERT_TRUE(app->compact_nav);
  // 1.5 at scale 2 is 0.75 logical pixels; the flags from the 500 wide frame must survive, while
  // `ui_scale` still takes the new value.
  app->bounds = {0, 0, 1.5, 700};  // under one logical pixel at scale 2
  update_compact_flags(*app, 2);
  EXPECT_TRUE(app->compact_nav);
  EXPECT_TRUE(app->compact_details);
  EXPECT_EQ(app->ui_scale, 2.0f);
}

TEST(WindowLayout, ColumnsDockBesideTheConversationOrOverlayIt) {
  struct Case {
    double width;
    std::optional<bool> details_override;
    bool thread_open;
    double left, right;
    Rect details;
  };
  // The navigation pane is 316 wide and the details pane 360 (1280 − 920). When it overlays and is
  // hidden, it is placed just past the right edge, 900 to 1260. The header always spans exactly
  // the content columns.
  const std::vector<Case> cases = {
      // Wide: navigation docked, details docked when shown.
      {1280, true, false, 316, 920, {920, 0, 1280, 800}},
      {1280, std::nullopt, false, 316, 1280, {920, 0, 1280, 800}},
      // Middle: the details pane overlays; hidden it sits beyond the right edge.
      {900, std::nullopt, false, 316, 900, {900, 0, 1260, 800}},
      // An open thread in the compact layout covers the whole window.
      {900, std::nullopt, true, 316, 900, {0, 0, 900, 800}},
      // Narrow: both overlay.
      {700, std::nullopt, false, 0, 700, {700, 0, 1060, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto app = chat_app_base();
    app->bounds = {0, 0, c.width, 800};
    app->details_anim.user_override = c.details_override;
    // `chat_app_base` leaves a thread open, so the cases without one reset it.
    if (!c.thread_open) app->open_thread.reset();
    update_compact_flags(*app, 1);
    EXPECT_DOUBLE_EQ(content_left(*app), c.left);
    EXPECT_DOUBLE_EQ(content_right(*app), c.right);
    const Rect d = details_rect(*app);
    EXPECT_DOUBLE_EQ(d.x0, c.details.x0);
    EXPECT_DOUBLE_EQ(d.x1, c.details.x1);
    EXPECT_DOUBLE_EQ(d.y1, c.details.y1);
    const Rect h = header_rect(*app);
    EXPECT_DOUBLE_EQ(h.x0, c.left);
    EXPECT_DOUBLE_EQ(h.x1, c.right);
    EXPECT_DOUBLE_EQ(h.y1, 60);
  }
}

TEST(WindowLayout, CompactNavigationSlidesInFromTheLeft) {
  auto app = chat_app_base();
  app->bounds = {10, 0, 700, 800};
  update_compact_flags(*app, 1);
  // The first compact frame settles at once: the default hides an overlay pane.
  EXPECT_DOUBLE_EQ(nav_pane_x(*app), 10 - 316);
  app->nav_anim.value = 1.0;
  EXPECT_DOUBLE_EQ(nav_pane_x(*app), 10);
  app->nav_anim.value = 0.5;
  // Half-way animation gives 0.875, which is 1 − (1 − 0.5)³, so the pane moves by an eased value,
  // not linearly: 10 − 316 × 0.125.
  EXPECT_DOUBLE_EQ(nav_pane_x(*app), 10 - 316 * (1 - 0.875));
}

TEST(WindowLayout, HeaderGrowsWithTheScale) {
  auto app = chat_app_base();
  app->bounds = {0, 0, 2560, 1600};
  update_compact_flags(*app, 2);
  // The header is 60 high at scale 1, so at scale 2 it is 120.
  EXPECT_DOUBLE_EQ(header_rect(*app).y1, 120);
}

TEST(WindowLayout, LayoutTreePlacesTheWindowAndItsVideoNode) {
  auto app = chat_app_base();
  layout::LayoutTree tree;
  vesk_ui::WidgetRegistry registry;
  const layout::NodeId root = app->build_layout(tree, registry);
  EXPECT_EQ(app->root_node, root);
  ASSERT_TRUE(app->video_node);
  EXPECT_EQ(registry.widget_at(root), app.get());
  tree.compute_layout(root, {1000, 600});
  // The bounds are the computed 1000 by 600 size moved by the (5, 7) offset: 5 + 1000 = 1005 and 7
  // + 600 = 607.
  app->apply_layout(tree, root, {5, 7});
  EXPECT_DOUBLE_EQ(app->bounds.x0, 5);
  EXPECT_DOUBLE_EQ(app->bounds.y0, 7);
  EXPECT_DOUBLE_EQ(app->bounds.x1, 1005);
  EXPECT_DOUBLE_EQ(app->bounds.y1, 607);
  const std::optional<layout::Layout> video = tree.layout(*app->video_node);
  ASSERT_TRUE(video);
  EXPECT_DOUBLE_EQ(video->location.x, 505);
  EXPECT_DOUBLE_EQ(video->location.y, 180);
  EXPECT_DOUBLE_EQ(video->size.width, 250);
  EXPECT_DOUBLE_EQ(video->size.height, 138);

  // A node the tree has no layout for changes nothing.
  app->apply_layout(tree, 999, {0, 0});
  // The bounds still hold the values from the earlier `apply_layout` call.
  EXPECT_DOUBLE_EQ(app->bounds.x1, 1005);
}

// A menu that exists but was never opened counts as no popup; only `open_at` gives a rect, whose
// top-left is the opening point.
TEST(WindowLayout, PopupRectOnlyWhileTheMenuIsOpen) {
  auto app = chat_app_base();
  EXPECT_FALSE(app->has_open_popup());
  EXPECT_EQ(app->popup_rect(), std::nullopt);
  app->context_menu.emplace(std::vector{vesk_ui::ContextMenuItem::plain("Rename")});
  EXPECT_FALSE(app->has_open_popup());
  EXPECT_EQ(app->popup_rect(), std::nullopt);
  app->context_menu->open_at(40, 50);
  EXPECT_TRUE(app->has_open_popup());
  ASSERT_TRUE(app->popup_rect());
  EXPECT_DOUBLE_EQ(app->popup_rect()->x0, 40);
  EXPECT_DOUBLE_EQ(app->popup_rect()->y0, 50);
}

TEST(WindowLayout, AttachedChromeReplacesTheBoundsOnlyWithAPositiveArea) {
  auto app = chat_app_base();
  app->bounds = {0, 0, 800, 600};
  // The empty rect, one with x1 < x0 (10 to 5), and one with both sides reversed all fall back to
  // the bounds, whose x1 is 800.
  for (Rect chrome : {Rect{}, Rect{10, 10, 5, 20}, Rect{20, 20, 10, 10}}) {
    app->chrome_rect = chrome;
    EXPECT_DOUBLE_EQ(chrome_or_bounds_rect(*app).x1, 800);
  }
  app->chrome_rect = {10, 20, 30, 40};
  EXPECT_DOUBLE_EQ(chrome_or_bounds_rect(*app).x1, 30);
}

}  // namespace
}  // namespace chat::app
