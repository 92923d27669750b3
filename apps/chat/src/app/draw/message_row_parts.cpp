/*
 * Paints the parts of a message row below its text: the inline edit box, the edited line, reaction
 * chips and the thread box. Each painter takes a RowPainter, which bundles the scene, theme,
 * geometry and the hit list, and a top y. It records its press regions through RowPainter::push,
 * so every region is cut to the list's clip. The thread box figures come from the list's thread
 * index when it has the parent, otherwise they are counted over all messages.
 */
#include "app/draw/message_row_parts.hpp"

#include <algorithm>

#include <vesk_ui/button.hpp>
#include <vesk_ui/color.hpp>
#include <vesk_ui/painter.hpp>
#include <vesk_ui/surface.hpp>

#include "app/chat_view.hpp"
#include "app/draw/avatar_presence.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/thread_replies.hpp"
#include "app/draw/time_labels.hpp"
#include "app/focus.hpp"

namespace chat::app {
namespace {

// Disjoint rectangles give an inverted result, which is_empty rejects in push.
Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Centres by the measured size at the same weight it paints with.
void paint_centred(const RowPainter& p, std::string_view label, vesk_ui::Color color, double size,
                   double cx, double cy, std::optional<int> weight = std::nullopt) {
  const vesk_ui::TextMetrics m = p.text.measure(label, size, weight.value_or(0));
  paint_text_weighted(p.scene, p.text, p.ctx.transform, label, color, size, cx - m.width / 2,
                      cy - m.height / 2, weight);
}

void lifted_card(const RowPainter& p, const Rect& rect, double radius) {
  vesk_ui::surface::card(p.scene, p.ctx.transform, rect, radius,
                         vesk_ui::Colors::lift(0.35f, p.theme.tokens));
}

}  // namespace

std::string reaction_chip_label(const doc::Reaction& reaction) {
  return reaction.emoji + "  " + std::to_string(reaction.users.size());
}

bool reacted_by_current_user(const doc::Reaction& reaction, std::string_view current_id) {
  return std::find(reaction.users.begin(), reaction.users.end(), current_id) !=
         reaction.users.end();
}

// Builds a full reply index on each call. A parent with no replies gives an empty list.
std::vector<std::string> thread_box_authors(std::span<const doc::ChatMessage> messages,
                                            std::string_view parent) {
  const ReplyIndex index = index_replies(messages);
  const auto found = index.find(parent);
  if (found == index.end()) return {};
  return {found->second.authors.begin(), found->second.authors.end()};
}

// A row partly scrolled out keeps only its visible slice. For example, rect y 90..130 with clip y
// 100..400 becomes 100..130, and a rect wholly outside is dropped.
void RowPainter::push(const Rect& rect, HitTarget target) const {
  const Rect area = intersect(rect, clip);
  if (!area.is_empty()) push_hit_region(hits, area, std::move(target));
}

void draw_edit_box(const RowPainter& p, double y, double controls) {
  const vesk_ui::Theme& theme = p.theme;
  const vesk_ui::Affine& t = p.ctx.transform;
  const double c = p.geometry.text_x, w = p.geometry.text_width;
  // The frame reaches 8 past the text column on each side and down to `controls`.
  const Rect frame{c - 8, y, c + w + 8, controls};
  fill_rounded_rect(p.scene, t, frame, theme.field_bg, 10);
  stroke_rounded_rect(p.scene, t, frame, theme.focus_border, 10, 1.2);
  vesk_ui::TextInput& input = p.app.edit_input;
  input.set_placeholder("Edit message…");
  // The input is placed 10 past the column each side, over the whole frame. Its placeholder and
  // layout are set again every frame.
  input.apply_layout_external({c - 10, y, c + w + 10, frame.y1});
  // Focus is shown before the input draws, so its caret state is current in this frame.
  show_focus(p.app, TextEntry::EditBox);
  input.draw(p.scene, p.text, theme, p.ctx);
  p.push(frame, hit::FocusEdit{});

  // The hint and buttons sit 2 below the frame. Save is 56 wide with its right edge on the frame's
  // edge, and Cancel is 62 wide, 8 to its left; both are 24 tall.
  const double b = frame.y1 + 2;
  paint_text_weighted(p.scene, p.text, t, "Enter to save · Esc to cancel", theme.text_muted, 11, c,
                      b);
  const Rect save{c + w - 48, b, c + w + 8, b + 24};
  fill_rounded_rect(p.scene, t, save, theme.accent, 7);
  paint_centred(p, "Save", vesk_ui::Color::from_rgb(0xFFFFFF), 12.5, (save.x0 + save.x1) / 2,
                (save.y0 + save.y1) / 2, 2);
  p.push(save, hit::EditSave{});
  const Rect cancel{c + w - 118, b, c + w - 56, b + 24};
  vesk_ui::Painter painter{p.scene, p.text, t};
  vesk_ui::Button::paint(painter, theme, cancel, 1, 7, "Cancel", 12.5, true, false);
  p.push(cancel, hit::EditCancel{});
}

void draw_edited_line(const RowPainter& p, const doc::ChatMessage& message, double y) {
  const double c = p.geometry.text_x;
  constexpr std::string_view kLabel = "(edited) · view history";
  const vesk_ui::TextMetrics size = p.text.measure(kLabel, 11.5);
  paint_text_weighted(p.scene, p.text, p.ctx.transform, kLabel, p.theme.text_muted, 11.5, c, y);
  // The region is the label plus a small margin. The history popup is anchored 18 below the line's
  // top.
  p.push({c, y, c + size.width + p.theme.spacing_small, y + size.height},
         hit::EditHistory{message.id, {c, y + 18}});
}

void draw_reaction_row(const RowPainter& p, const doc::ChatMessage& message, double chip_height,
                       double y) {
  const vesk_ui::Theme& theme = p.theme;
  const vesk_ui::Affine& t = p.ctx.transform;
  const double h = chip_height;
  // Chips go left to right on one line, each sized to its label plus 20, one spacing apart. A
  // radius of half the height makes each chip a pill.
  double x = p.geometry.text_x;
  for (const doc::Reaction& reaction : message.reactions) {
    const std::string label = reaction_chip_label(reaction);
    const vesk_ui::TextMetrics size = p.text.measure(label, 12.5);
    const Rect chip{x, y, x + size.width + 20, y + h};
    vesk_ui::Color label_color = theme.text_primary;
    // The user's own reactions get an accent tint and outline and contrasting text; other chips
    // are plain lifted cards.
    if (reacted_by_current_user(reaction, p.app.local_person.id)) {
      fill_rounded_rect(p.scene, t, chip, theme.accent.multiply_alpha(0.22f), h / 2);
      stroke_rounded_rect(p.scene, t, chip, theme.accent, h / 2, 1);
      label_color = theme.on_accent_tint;
    } else {
      lifted_card(p, chip, h / 2);
    }
    paint_centred(p, label, label_color, 12.5, (chip.x0 + chip.x1) / 2, (chip.y0 + chip.y1) / 2);
    p.push(chip, hit::Reaction{message.id, reaction.emoji});
    x = chip.x1 + theme.spacing;
  }
  // The add button follows the last chip, or starts the row when there are none. Its picker is
  // anchored 4 below the chips.
  const Rect add{x, y, x + 34, y + h};
  lifted_card(p, add, h / 2);
  paint_centred(p, "☺", theme.text_muted, 14, (add.x0 + add.x1) / 2, (add.y0 + add.y1) / 2);
  p.push(add, hit::AddReaction{message.id, {x, y + h + 4}});
}

ThreadBoxFigures thread_box_figures(const ChatApp& app, std::string_view parent) {
  const std::span<const doc::ChatMessage> messages = app.view.messages;
  ThreadBoxFigures figures;
  // From the list's thread index when it has this parent. The count covers every reply, but only
  // the first three distinct authors in reply order are kept.
  if (const ReplyThread* thread = app.list_rows.thread_of(app, parent)) {
    figures.count = thread->replies.size();
    // No replies leaves `latest` empty, so no "last reply" text is drawn.
    if (figures.count > 0) figures.latest = thread->latest_ts;
    for (std::uint32_t i : thread->replies) {
      const std::string& author = messages[i].author;
      if (std::find(figures.authors.begin(), figures.authors.end(), author) !=
          figures.authors.end()) {
        continue;
      }
      figures.authors.push_back(author);
      if (figures.authors.size() == 3) break;
    }
    return figures;
  }
  // Fallback with no indexed thread: everything is counted directly over the view's messages.
  figures.authors = thread_box_authors(messages, parent);
  figures.count = reply_count(messages, parent);
  figures.latest = latest_reply_ts(messages, parent);
  return figures;
}

void draw_thread_box(const RowPainter& p, const doc::ChatMessage& message, double y) {
  const vesk_ui::Theme& theme = p.theme;
  const vesk_ui::Affine& t = p.ctx.transform;
  const ThreadBoxFigures figures = thread_box_figures(p.app, message.id);
  const double c = p.geometry.text_x;
  // At least 38 tall, and at most 360 wide or the text width if narrower.
  const double b = std::max(p.text.line_height(13) + 2 * theme.spacing, 38.0);
  const Rect box{c, y, c + std::min(p.geometry.text_width, 360.0), y + b};
  const double m = (box.y0 + box.y1) / 2;
  // The thread currently open is highlighted in accent instead of a lifted card.
  if (p.app.open_thread && *p.app.open_thread == message.id) {
    fill_rounded_rect(p.scene, t, box, theme.accent.multiply_alpha(0.14f), 10);
    stroke_rounded_rect(p.scene, t, box, theme.accent.multiply_alpha(0.5f), 10, 1);
  } else {
    lifted_card(p, box, 10);
  }
  double x = c + 14;
  vesk_ui::Painter painter{p.scene, p.text, t};
  for (const std::string& author : figures.authors) {
    // An unknown author keeps its slot empty, so the count does not shift under the pointer.
    if (const doc::Person* person = find_person(p.app, author)) {
      // A panel-coloured ring 2 wider than the avatar separates avatars that overlap, since they
      // step only 17 apart.
      fill_circle(p.scene, t, theme.panel_bg, x + 11, m, 13);
      avatar_with_presence(painter, theme, person->initials,
                           static_cast<std::uint64_t>(person->color_idx),
                           static_cast<PresenceCode>(person->status), x + 11, m, 11);
    }
    x += 17;
  }
  const std::string count = reply_count_label(figures.count);
  const vesk_ui::TextMetrics count_size = p.text.measure(count, 13);
  paint_text_weighted(p.scene, p.text, t, count, theme.accent_text, 13, x + 8,
                      m - count_size.height / 2);
  // The last-reply time is right-aligned 14 inside the box.
  if (const std::optional<std::int64_t> latest = figures.latest) {
    const std::string last = "last reply " + time_label(*latest);
    const vesk_ui::TextMetrics last_size = p.text.measure(last, 11);
    paint_text_weighted(p.scene, p.text, t, last, theme.text_muted, 11,
                        box.x1 - 14 - last_size.width, m - 6);
  }
  // The whole box, trimmed to the clip, opens the thread.
  p.push(box, hit::OpenThread{message.id});
}

}  // namespace chat::app
