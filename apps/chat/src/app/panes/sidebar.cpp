// The sidebar column: the inbox across workspaces, or the current workspace's conversations
// under its title, grouped by category.

#include <algorithm>
#include <string>

#include <vesk_ui/surface.hpp>

#include "app/chat_view.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/message_list.hpp"
#include "app/draw/ui_text.hpp"
#include "app/panes/nav_pane.hpp"
#include "app/panes/nav_parts.hpp"
#include "app/panes/sidebar_order.hpp"
#include "app/upper_case.hpp"

namespace chat::app {
namespace {

// Text drawn with its top at the middle `m` minus half its height.
void paint_inbox_row(SidebarColumn& col, const doc::Channel& c, double y, double h) {
  // This row uses the full column width. The selection marker sits flush at the column's left
  // edge, 4 px wide; the row fill is inset 8 px on each side.
  Frame& f = col.f;
  const Affine& t = f.ctx.transform;
  const double X = col.x0, X1 = col.x1;
  const Rect row{X + 8, y, X1 - 8, y + h};
  const double m = row.center().y;
  const bool selected = c.id == f.app.view.current_conversation;
  if (selected) {
    // For h = 36 the half-height is (36-14)/2 = 11, giving a 22-px marker. Rows of 22 px or less
    // clamp to an 8-px marker.
    const double b = std::max(h - 14, 8.0) / 2;
    fill_rounded_rect(f.scene, t, row, f.theme.accent.multiply_alpha(0.16f), 8);
    fill_rounded_rect(f.scene, t, {X, m - b, X + 4, m + b}, f.theme.accent, 2);
  }
  paint_text_middled(f, "#", 14, 0, selected ? f.theme.on_accent_tint : f.theme.text_muted, X + 18,
                     m);

  double name_right = X1 - 8;
  // The badge shows the full count with no 99+ cap. Its radius of half its height makes it a pill.
  if (c.unread > 0) {
    const std::string count = std::to_string(c.unread);
    const vesk_ui::TextMetrics size = f.text.measure(count, 11);
    const double width = size.width + 2 * (f.theme.spacing_small + 3);
    // If the count measures 14 tall and spacing_small is 4, half = max(22, 18)/2 = 11.
    const double half = std::max(size.height + 2 * f.theme.spacing_small, 18.0) / 2;
    const Rect badge{X1 - 14 - width, m - half, X1 - 14, m + half};
    fill_rounded_rect(f.scene, t, badge, f.theme.accent, half);
    const vesk_ui::Point centre = badge.center();
    paint_text_weighted(f.scene, f.text, t, count, kBadgeText, 11, centre.x - size.width / 2,
                        centre.y - size.height / 2);
    name_right = badge.x0;
  }
  const int weight = c.unread > 0 ? 2 : 0;
  // The name's room runs from X+40 to the badge's left, or to X1-8, less one spacing.
  const std::string name = ellipsize(f.text, c.name, 13.5, name_right - f.theme.spacing - (X + 40));
  paint_text_middled(f, name, 13.5, weight,
                     c.unread > 0 || selected ? f.theme.text_primary : f.theme.text_muted, X + 40,
                     m);
  // The hit region covers the whole inset row and is cut at col.bottom.
  push_row_region(col, row, hit::Channel{c.id});
}

// Paints the inbox header and a rule at y0+58, then a clip from the rule down to col.bottom. Below
// it goes one heading per workspace group, followed by that group's rows. Both loops stop once y
// reaches the bottom; a row that starts above the bottom is painted and clipped.
void paint_inbox(SidebarColumn& col) {
  Frame& f = col.f;
  const Affine& t = f.ctx.transform;
  const double X = col.x0, X1 = col.x1, y0 = f.bounds.y0;
  draw_text(f.scene, f.text, t, "Inbox", f.theme.text_primary, 17, X + 16, y0 + 13);
  draw_text(f.scene, f.text, t, "Conversations across Vesk workspaces", f.theme.text_muted, 10.5,
            X + 16, y0 + 36);
  stroke_hline(f.scene, t, vesk_ui::surface::edge_on(f.theme.panel_bg), X + 12, X1 - 12, y0 + 58);

  // Headings are at least 22 px tall and rows at least 36, whatever the font's line height.
  const double heading_h = std::max(f.text.line_height(10) + 2 * f.theme.spacing_small, 22.0);
  const double row_h = std::max(f.text.line_height(13.5, 2) + 2 * f.theme.spacing, 36.0);
  const Color heading_color = f.theme.text_muted.multiply_alpha(0.78f);
  push_clip(f.scene, t, {X, y0 + 58, X1, col.bottom});
  double y = y0 + 68;
  for (const InboxGroup& group : inbox_groups(f.app.view)) {
    if (y >= col.bottom) break;
    draw_text(f.scene, f.text, t,
              ellipsize(f.text, upper_case(group.workspace->name), 10,
                        X1 - f.theme.pane_inset - (X + f.theme.pane_inset)),
              heading_color, 10, X + f.theme.pane_inset, y);
    y += heading_h;
    for (const doc::Channel* c : group.conversations) {
      if (y >= col.bottom) break;
      paint_inbox_row(col, *c, y, row_h);
      // Rows are 2 px apart, and each group ends with one spacing of gap.
      y += row_h + 2;
    }
    y += f.theme.spacing;
  }
  f.scene.pop_layer();
}

// "{} {} online" beside or under the title; gives where the header ends.
double paint_online_chip(SidebarColumn& col, double& title_room) {
  // The chip sits beside the title when the title keeps at least 72 px, and sets title_room to
  // that room. Otherwise it sits under the title, header_end becomes y0+70, and title_room is left
  // as the caller set it. If R-w-spacing-T = 120, the chip goes beside and the header ends at
  // y0+52.
  Frame& f = col.f;
  const vesk_ui::Theme& theme = f.theme;
  const double y0 = f.bounds.y0;
  const std::vector<doc::Person>& people = f.app.view.workspace_people;
  const auto online = static_cast<std::size_t>(
      std::count_if(people.begin(), people.end(),
                    [](const doc::Person& p) { return p.status == doc::PresenceStatus::Online; }));
  const std::string label = std::to_string(online) + " " +
                            std::string(people_noun(online, any_agent(people))) + " online";
  const vesk_ui::TextMetrics size = f.text.measure(label, 10.5);
  // The width is the label plus a spacing on each side, plus 6 and spacing_small for the dot
  // before the label.
  const double w = size.width + 2 * theme.spacing + 6 + theme.spacing_small;
  const double R = col.x1 - theme.padding;
  const double T = col.x0 + theme.pane_inset;
  Rect chip;
  double header_end = 0;
  if (R - w - theme.spacing - T >= 72) {
    chip = {R - w, y0 + 17, R, y0 + 35};
    header_end = y0 + 52;
    title_room = R - w - theme.spacing - T;
  } else {
    chip = {T, y0 + 52 - theme.spacing, T + w, y0 + 70 - theme.spacing};
    header_end = chip.y1 + theme.spacing;
  }
  const Affine& t = f.ctx.transform;
  vesk_ui::surface::card(f.scene, t, chip, 9, vesk_ui::Colors::lift(0.72f, theme.tokens));
  const double m = chip.center().y;
  fill_circle(f.scene, t, theme.tokens_base, chip.x0 + theme.spacing + 3, m, 3);
  paint_text_middled(f, label, 10.5, 0, theme.text_muted,
                     chip.x0 + theme.spacing + 6 + theme.spacing_small, m);
  return header_end;
}

// A category's header row: its arrow, name (or the rename box) and "+".
void paint_category_header(SidebarColumn& col, const doc::Category& category, double y, double k) {
  // k is the header row's height. The "+" button is a k by k square at the right.
  Frame& f = col.f;
  const vesk_ui::Theme& theme = f.theme;
  const double X = col.x0, X1 = col.x1;
  const double m = y + k / 2;
  paint_text_middled(f, category.collapsed ? "▸" : "▾", 10, 0, theme.text_muted,
                     X + 8 + theme.spacing_small, m);

  const Rect add{X1 - 8 - k, y, X1 - 8, y + k};
  const vesk_ui::TextMetrics plus = f.text.measure("+", 16);
  draw_text(f.scene, f.text, f.ctx.transform, "+", theme.text_muted, 16,
            add.center().x - plus.width / 2, m - plus.height / 2);
  // The add region is pushed before the rename check, so it stays clickable while the category is
  // being renamed.
  push_row_region(col, add, hit::AddChannel{f.app.view.current_workspace, category.id});

  // The room for the name, never under 20 px, runs from X+26 to one spacing before the add button.
  const double width = std::max(X1 - 8 - k - theme.spacing - (X + 26), 20.0);
  const bool renaming =
      f.app.rename_target == RenameTarget{RenameTarget::Kind::Category, category.id};
  // While renaming, the box takes the name's place and no toggle region is pushed.
  if (renaming) {
    draw_rename_box(col, X + 26, y + std::max(k - 16, 0.0) / 2, width);
    return;
  }
  paint_text_middled(f, ellipsize(f.text, upper_case(category.name), 10.5, width), 10.5, 2,
                     theme.text_muted, X + 26, m);
  // The toggle region stops spacing_small short of the add button, so the two regions never
  // overlap.
  push_row_region(col, {X + 8, y, X1 - 8 - k - theme.spacing_small, y + k},
                  hit::CategoryToggle{category.id});
}

// The title is the current workspace's name followed by " channels"; with no match it is just "
// channels". The last match wins if ids repeat.
void paint_workspace_list(SidebarColumn& col) {
  Frame& f = col.f;
  const vesk_ui::Theme& theme = f.theme;
  const Affine& t = f.ctx.transform;
  const double X = col.x0, X1 = col.x1, y0 = f.bounds.y0;
  const ChatApp& app = f.app;

  std::string title;
  for (const doc::Workspace& w : app.view.workspaces) {
    if (w.id == app.view.current_workspace) title = w.name;
  }
  title += " channels";
  const double T = X + theme.pane_inset;
  double title_room = X1 - theme.padding - T;
  double header_end = y0 + 52;
  // The chip is shown only when the local user is listed. Otherwise the header ends at y0+52 and
  // the title gets the full width.
  if (local_user_listed(app)) header_end = paint_online_chip(col, title_room);
  paint_text_middled(f, ellipsize(f.text, title, theme.title_text_size, title_room),
                     theme.title_text_size, 0, theme.text_primary, T, y0 + 26);
  vesk_ui::surface::separator(f.scene, t, X, X1, header_end, theme.padding, theme.panel_bg);

  const std::string add_label = ui_text("chat-sidebar-add-category");
  const vesk_ui::TextMetrics add_size = f.text.measure(add_label, 11);
  const Rect chip{X + theme.padding, header_end + 6,
                  X + theme.padding + add_size.width + 2 * theme.spacing,
                  header_end + 6 + std::max(add_size.height + 2 * theme.spacing_small, 22.0)};
  vesk_ui::surface::card(f.scene, t, chip, 7, vesk_ui::Colors::lift(0.35f, theme.tokens));
  const vesk_ui::Point c = chip.center();
  draw_text(f.scene, f.text, t, add_label, theme.text_muted, 11, c.x - add_size.width / 2,
            c.y - add_size.height / 2);
  push_hit_region(f.hits, chip, hit::AddCategory{app.view.current_workspace});

  // Rows are clipped from the add-category chip's bottom to col.bottom, so nothing of the list is
  // painted over the identity bar.
  push_clip(f.scene, t, {X, chip.y1, X1, col.bottom});
  double y = draw_channel_rows(col, "", chip.y1 + theme.spacing);
  // stop always leaves room for the identity bar, even when the bar is hidden. The loop also stops
  // at col.bottom.
  const double stop = f.bounds.y1 - identity_bar_height(theme) - theme.spacing_small;
  const double k = std::max(f.text.line_height(13.5, 2) + 2 * theme.spacing_small, 24.0);
  for (const doc::Category* category : workspace_categories(app)) {
    if (y > stop || y >= col.bottom) break;
    paint_category_header(col, *category, y, k);
    // A collapsed category takes only its header plus 2 px, and each category adds 6 more.
    y = category->collapsed ? y + k + 2 : draw_channel_rows(col, category->id, y + k + 2);
    y += 6;
  }
  f.scene.pop_layer();
}

}  // namespace

// The inbox path returns before the identity bar and keeps the column's bottom at the window's
// bottom. It never draws the rename box, so it reports false.
bool paint_sidebar(Frame& f, double x0) {
  const double x1 = x0 + kSidebarWidth;
  fill_rect(f.scene, f.ctx.transform, f.theme.panel_bg, {x0, f.bounds.y0, x1, f.bounds.y1});
  SidebarColumn col{f, x0, x1, f.bounds.y1};
  if (f.app.inbox_view) {
    paint_inbox(col);
    return col.rename_drawn;
  }
  // The bottom must rise to the bar's top before the list paints, since rows and their regions are
  // cut at it.
  if (identity_bar_shown(f.app)) col.bottom = f.bounds.y1 - identity_bar_height(f.theme);
  paint_workspace_list(col);
  // The bar is painted after the list's clip has been popped, so it is not clipped by it.
  paint_identity_bar(f, x0, x1);
  return col.rename_drawn;
}

}  // namespace chat::app
