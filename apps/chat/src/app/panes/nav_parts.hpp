#pragma once
// What the parts of the navigation pane share while one frame paints them.

#include <string_view>

#include <vesk_ui/color.hpp>

#include "app/draw/frame.hpp"

namespace chat::app {

// The sidebar column being painted: its edges and the line rows may not pass (the identity
// bar's top, or the window's bottom). Rows that reach below it are clipped, in paint and in
// their hit regions, so nothing of the list lies over the identity bar.
struct SidebarColumn {
  Frame& f;
  double x0;
  double x1;
  double bottom;
  bool rename_drawn = false;  // whether this frame drew the rename box
};

// Badge numbers, the inbox glyph when on and the swipe's bin are white.
inline constexpr vesk_ui::Color kBadgeText{1, 1, 1, 1};

// Text with its vertical middle at `m`; gives its width.
double paint_text_middled(Frame& f, std::string_view text, double size, int weight,
                          vesk_ui::Color color, double x, double m);

// The rail at the pane's left edge `x`.
void paint_workspace_rail(Frame& f, double x);
// The sidebar column: the inbox or the current workspace's conversations. True when it drew
// the rename box.
bool paint_sidebar(Frame& f, double x0);
// The identity bar at the foot of the column, when the local user is listed or in a call.
void paint_identity_bar(Frame& f, double x0, double x1);
bool identity_bar_shown(const ChatApp& app);

// One group of conversation rows (a category's, or "" for those without one) from `y`;
// returns the y after the group.
double draw_channel_rows(SidebarColumn& col, std::string_view category, double y);
// The rename box at (x, y), `width` wide, which holds the keyboard while it is drawn.
void draw_rename_box(SidebarColumn& col, double x, double y, double width);
// A region of a row, cut at the column's bottom; nothing when the row lies below it.
void push_row_region(SidebarColumn& col, const Rect& rect, HitTarget target);

}  // namespace chat::app
