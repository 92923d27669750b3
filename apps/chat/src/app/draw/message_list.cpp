/*
 * Lays out and draws the message list. layout_message_list updates app.list_rows, keeps the view
 * still while reading older messages, centres a message being revealed, measures rows from the
 * newest up as far as the view reaches, clamps the scroll and records the rows that meet the area.
 * draw_message_list paints those rows from shown_top down inside a clip, or an empty-conversation
 * notice, and a jump pill when not following the latest. scroll_offset counts up from the bottom:
 * at 0 the last row's bottom sits at the area's bottom.
 */
#include "app/draw/message_list.hpp"

#include <algorithm>

#include <vesk_ui/surface.hpp>

#include "app/chat_view.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/message_row.hpp"
#include "app/draw/window_layout.hpp"
#include "common/permissions.hpp"

namespace chat::app {

// True when any person in the view is the local user.
bool local_user_listed(const ChatApp& app) {
  return std::any_of(app.view.people.begin(), app.view.people.end(),
                     [&](const doc::Person& p) { return is_local_user(app, p.id); });
}

// Example: left 300 and right 900 give a text column at 370 of width 512; the width never goes
// under 80.
ListGeometry list_geometry(const ChatApp& app, double composer_top, double scale) {
  ListGeometry g;
  g.left = content_left(app);
  g.right = content_right(app);
  // From 60 scaled pixels below the window top to 6 above the composer.
  g.area = {g.left, app.bounds.y0 + 60 * scale, g.right, composer_top - 6};
  g.text_x = g.left + 70;
  g.text_width = std::max(g.right - g.text_x - 18, 80.0);
  return g;
}

namespace {

// Rows from the newest up, measured where they were estimated, until those measured reach
// `needed` above the content's bottom, or through row `through`. Returns how much the content
// height changed by measurements taking the place of estimates.
double measure_from_newest(ListRows& rows, const RowMeasure& m, double content_bottom,
                           double needed, std::optional<std::size_t> through) {
  // content_bottom is where the last row's bottom lies in the window: below the area by the scroll
  // offset.
  const vesk_ui::Rect& area = m.geometry.area;
  double change = 0;
  double below = 0;  // the rows under row k
  std::size_t k = rows.size();
  // Goes on until the rows under k fill `needed`, and further up through row `through` when given;
  // `below` adds heights after measuring.
  while (k > 0 && (below < needed || (through && k > *through))) {
    --k;
    if (!rows[k].measured) {
      // A row that will be shown keeps its shaped text for drawing.
      const double row_bottom = content_bottom - below;
      // Its shaped text is kept only when the row overlaps the area.
      const bool shown = row_bottom > area.y0 && row_bottom - rows[k].height < area.y1;
      change += rows.measure(m, k, shown);
    }
    below += rows[k].height;
  }
  // Every row from k down is now measured, so later sizing of them is exact.
  rows.measured_down_from(k);
  return change;
}

}  // namespace

MessageListLayout layout_message_list(ChatApp& app, vesk_ui::TextRenderer& text,
                                      const vesk_ui::Theme& theme, const ListGeometry& geometry) {
  MessageListLayout list;
  list.geometry = geometry;
  ListRows& rows = app.list_rows;
  const RowMeasure m{app, text, theme, geometry};
  rows.update(m);
  list.rows = ListRowsView(app, rows);
  double content = rows.content_height();

  const double top = geometry.area.y0, bottom = geometry.area.y1;
  // Reading older messages, what is in view stays in place as the content grows or shrinks.
  if (!app.follow_latest && !app.reveal_pending && app.list_height > 0) {
    // Example: scrolled 500 up while content grows from 2000 to 2100, the offset becomes 600 and
    // the same rows stay in place.
    app.scroll_offset += content - app.list_height;
  }
  // Rows are placed from the newest up: every row from the newest to the top of the list
  // (or to a message being revealed) is measured, the older ones may still be estimates.
  std::optional<std::size_t> revealed;
  if (app.reveal_pending && app.revealed_message) {
    revealed = rows.row_of(app.view.messages, *app.revealed_message);
  }
  // A negative offset counts as 0; `needed` then reaches the area's top.
  content += measure_from_newest(rows, m, bottom + std::max(app.scroll_offset, 0.0),
                                 std::max(app.scroll_offset, 0.0) + (bottom - top), revealed);
  // Content taller than the area has its bottom on the area's bottom; shorter content starts at
  // the area top.
  const double base = content > bottom - top ? bottom - content : top;
  if (app.reveal_pending) {
    if (revealed) {
      double from_revealed = 0;  // the revealed row and those under it
      for (std::size_t r = *revealed; r < rows.size(); ++r) from_revealed += rows[r].height;
      // Its centre within the content, which counts the day label's band above the first row.
      const double centre = content - from_revealed + rows[*revealed].height / 2;
      // Chosen so base + offset + centre lands on the area's middle.
      app.scroll_offset = (top + bottom) / 2 - base - centre;
      // Centred, the list may show rows above those measured.
      content +=
          measure_from_newest(rows, m, bottom + std::max(app.scroll_offset, 0.0),
                              std::max(app.scroll_offset, 0.0) + (bottom - top), std::nullopt);
    }
    // Cleared even when the message has no row, so a reveal is tried once.
    app.reveal_pending = false;
  }
  // Recomputed because measuring may have changed content.
  const double settled_base = content > bottom - top ? bottom - content : top;
  // The content top may not sit below the area top nor leave a gap under the last row; content
  // shorter than the area sits at the top.
  const double c0 =
      std::clamp(settled_base + app.scroll_offset, std::min(top, bottom - content), top);
  app.scroll_offset = c0 - settled_base;
  // Within half a pixel of the bottom counts as following the latest.
  app.follow_latest = app.scroll_offset <= 0.5;
  // Kept for the next frame's scroll compensation.
  app.list_height = content;
  list.content_height = content;
  list.content_top = c0;

  // The rows that meet the list, placed from the content's bottom up.
  double row_bottom = c0 + content;
  // Walks up from the content bottom to the topmost row that meets the area; first stays
  // rows.size() when none does.
  std::size_t first = rows.size();
  for (std::size_t r = rows.size(); r > 0 && row_bottom > top; --r) {
    const double row_top = row_bottom - rows[r - 1].height;
    if (row_top < bottom) first = r - 1;
    row_bottom = row_top;
  }
  // y becomes the top of row first.
  double y = c0 + content;
  for (std::size_t r = rows.size(); r > first; --r) y -= rows[r - 1].height;
  list.shown_top = y;
  const RowMetrics metrics = row_metrics(text, theme);
  // Shown rows are measured in full for drawing; a row wholly above the area moves shown_top past
  // it.
  for (std::size_t r = first; r < rows.size() && y < bottom; ++r) {
    const ListRow& row = rows[r];
    if (y + row.height > top) {
      list.shown.push_back(measure_message_row(app, text, theme, geometry, metrics, row.thread,
                                               row.index, row.first));
    } else {
      list.shown_top = y + row.height;
    }
    y += row.height;
  }
  return list;
}

namespace {

void draw_day_label(const ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                    const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                    const MessageListLayout& list) {
  const ListGeometry& g = list.geometry;
  // Labelled by the first message's day.
  const std::string label =
      app.view.messages.empty() ? "Today" : day_label(app.view.messages.front().ts);
  const vesk_ui::TextMetrics size = text.measure(label, 11.5);
  const double y = list.content_top + kDayLabelBand / 2;
  const double x = (g.left + g.right) / 2 - size.width / 2;
  paint_text_weighted(scene, text, ctx.transform, label, theme.text_muted, 11.5, x, y - 7);
  // The lines stop 14 px from the label and 24 px inside the list edges.
  const vesk_ui::Color edge = vesk_ui::surface::edge_on(theme.window_bg);
  stroke_hline(scene, ctx.transform, edge, g.left + 24, x - 14, y);
  stroke_hline(scene, ctx.transform, edge, x + size.width + 14, g.right - 24, y);
}

void draw_jump_pill(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                    const vesk_ui::DrawCtx& ctx, const ListGeometry& g,
                    std::vector<HitRegion>& hits) {
  const double s = theme.theme_scale;
  const std::string_view label = "↓ Jump to latest";
  const vesk_ui::TextMetrics size = text.measure(label, 12.5, 2);
  // The pill grows with scale only up to 1.35, and is at least 152 wide.
  const double k = std::min(s, 1.35);
  const double width = std::max(size.width + 28 * k, 152.0);
  const double bottom = g.area.y1;
  // 16 px from the right edge and 14 above the list bottom.
  const Rect pill{g.right - width - 16, bottom - 36 * k - 14, g.right - 16, bottom - 14};
  fill_rounded_rect(scene, ctx.transform, pill.inset(-3), vesk_ui::Color{0, 0, 0, 0.29f}, 12);
  fill_rounded_rect(scene, ctx.transform, pill, theme.accent, 10);
  const vesk_ui::Point c = pill.center();
  paint_text_weighted(scene, text, ctx.transform, label, vesk_ui::Color{1, 1, 1, 1}, 12.5,
                      c.x - size.width / 2, c.y - size.height / 2, 2);
  // The hit region is 44 px tall around the pill's centre, whatever the pill's height.
  push_hit_region(hits, {pill.x0, c.y - 22, pill.x1, c.y + 22}, hit::JumpToLatest{});
}

void draw_empty_conversation(const ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                             const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                             const ListGeometry& g) {
  const double cx = (g.left + g.right) / 2;
  const double top = g.area.y0, bottom = g.area.y1;
  // Centred vertically, but no more than 220 below the list top in a tall window.
  const double cy = top + std::min((bottom - top) / 2, 220.0);
  fill_circle(scene, ctx.transform, vesk_ui::Colors::lift(0.35f, theme.tokens), cx, cy, 30);
  const auto centred = [&](std::string_view t, double size, std::optional<int> weight,
                           vesk_ui::Color color, double y_center) {
    const vesk_ui::TextMetrics m = text.measure(t, size, weight.value_or(0));
    paint_text_weighted(scene, text, ctx.transform, t, color, size, cx - m.width / 2,
                        y_center - m.height / 2, weight);
  };
  centred("#", 30, 3, theme.text_muted, cy);
  // With no channel found the title is just "#".
  const doc::Channel* channel = find_channel(app, app.view.current_conversation);
  const std::string title = "#" + (channel ? channel->name : std::string());
  centred(title, 20, 3, theme.text_primary, cy + 46);
  // The wording depends on whether the permissions allow writing.
  const std::string line =
      can_write(app.permissions)
          ? "This is the start of " + title + ". Write the first message to begin."
          : "There are no messages in " + title + " yet.";
  centred(line, 13, std::nullopt, theme.text_muted, cy + 76);
}

}  // namespace

void draw_message_list(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                       const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                       const MessageListLayout& list, std::vector<HitRegion>& hits) {
  const ListGeometry& g = list.geometry;
  // Returns before the clip is pushed, so there is no layer to pop.
  if (g.area.is_empty()) return;
  push_clip(scene, ctx.transform, g.area);
  if (app.view.messages.empty()) {
    draw_empty_conversation(app, scene, text, theme, ctx, g);
  } else {
    draw_day_label(app, scene, text, theme, ctx, list);
    // Only rows that meet the list are shown: those wholly outside paint nothing and must catch
    // nothing.
    double y = list.shown_top;
    for (const MeasuredRow& row : list.shown) {
      const double row_top = y;
      y += row.height;
      // The revealed message gets a highlight painted behind its row.
      if (app.revealed_message && row.row.id == *app.revealed_message) {
        fill_rounded_rect(scene, ctx.transform, {g.left + 4, row_top, g.right - 4, y},
                          vesk_ui::Colors::lift(0.45f, theme.tokens), 8);
      }
      draw_message_row(app, scene, text, theme, ctx, g, row, row_top, g.area, hits);
    }
  }
  // Drawn after the rows, inside the clip, so it paints over them and its hit region comes after
  // theirs.
  if (!app.follow_latest) draw_jump_pill(scene, text, theme, ctx, g, hits);
  // Pops the layer push_clip pushed above.
  scene.pop_layer();
}

}  // namespace chat::app
