/*
 * Measures and paints one message row of the list. measure_message_row turns a message and the
 * shared RowMetrics into part heights, and keeps the shaped text so painting draws exactly what
 * was measured. draw_message_row places each part at the offsets row_offsets derives from those
 * heights, so measured height and drawn layout cannot disagree. mention_people supplies the
 * colouring rules both use for mentions.
 */
#include "app/draw/message_row.hpp"

#include <algorithm>

#include <vesk_ui/painter.hpp>

#include "app/chat_view.hpp"
#include "app/draw/attachment_card.hpp"
#include "app/draw/attachment_sizes.hpp"
#include "app/draw/avatar_presence.hpp"
#include "app/draw/color_math.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/message_row_parts.hpp"
#include "app/draw/time_labels.hpp"

namespace chat::app {

// Both lambdas capture `app` by reference, so the result must not outlive `app`. A user missing
// from presence_colors gets no colour.
MentionPeople mention_people(const ChatApp& app) {
  return MentionPeople{[&app](std::string_view user) { return is_local_user(app, user); },
                       [&app](std::string_view user) -> std::optional<vesk_ui::Color> {
                         auto it = app.presence_colors.find(user);
                         if (it == app.presence_colors.end()) return std::nullopt;
                         return it->second;
                       }};
}

MeasuredRow measure_message_row(const ChatApp& app, vesk_ui::TextRenderer& text,
                                const vesk_ui::Theme& theme, const ListGeometry& geometry,
                                const RowMetrics& metrics, const ReplyIndex& replies,
                                std::size_t index, bool first) {
  const doc::ChatMessage& m = app.view.messages[index];
  const double s = theme.theme_scale;
  const double w = geometry.text_width;
  MeasuredRow measured;
  measured.index = index;
  MessageRow& row = measured.row;
  row.id = m.id;
  row.first = first;
  // A row being edited measures the live input text at least 19 tall, not the stored text. It
  // keeps no shaped text, so drawing shows the edit box instead.
  row.editing = app.editing_message && *app.editing_message == m.id;
  if (row.editing) {
    row.text_h = std::max(text.measure(app.edit_input.text(), 15, 0, w).height, 19.0);
    // The hint and buttons under the frame, scaled like the attachment and thread heights.
    row.edit_h = 30 * s;
  } else if (!m.text.empty()) {
    // The same mentions test picks plain or rich drawing in draw_message_row, so each layout is
    // drawn by the call that matches its shaping.
    if (m.mentions.empty()) {
      measured.text = text.shape(m.text, 15, 0, w);
    } else {
      measured.text = shape_message_text(
          text, mention_spans(m.text, m.mentions, theme, theme.window_bg, mention_people(app)), w);
    }
    row.text_h = measured.text->height();
  }
  if (m.attachment) row.attachment_h = attachment_block_height(*m.attachment, w, s);
  if (first) row.header_h = metrics.author_line;
  if (!m.reactions.empty()) {
    row.reaction_chip_h = metrics.reaction_row;
    row.reactions_h = reactions_part_height(metrics);
  }
  // While editing, the edited line is left out, which also keeps it from being drawn.
  if (m.edited && !row.editing) row.edited_h = metrics.edited_line;
  // A thread entry with a count of 0 adds no thread box, the same as no entry.
  if (auto it = replies.find(m.id); it != replies.end() && it->second.count > 0) {
    row.thread_h = 46 * s;
    measured.replies = it->second;
  }
  // Summed through row_offsets, the same function drawing uses, so the list's height sum matches
  // what is painted.
  measured.height = message_row_height(row);
  return measured;
}

namespace {

void draw_author_line(const ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                      const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                      const ListGeometry& g, const doc::ChatMessage& m, double y) {
  const doc::Person* person = find_person(app, m.author);
  // An author who is not one of the document's people gets colour index 0, a "?" avatar and no
  // presence dot.
  const std::uint64_t color = person ? static_cast<std::uint64_t>(person->color_idx) : 0;
  std::optional<PresenceCode> presence;
  if (person) presence = static_cast<PresenceCode>(person->status);
  vesk_ui::Painter painter{scene, text, ctx.transform};
  avatar_with_presence(painter, theme, person ? person->initials : "?", color, presence,
                       g.left + 36, y + 20, 20);
  const std::string name = author_label(app, m.author);
  const vesk_ui::TextMetrics name_size = text.measure(name, 14.5, 2);
  paint_text_weighted(scene, text, ctx.transform, name, palette_color(theme, color), 14.5, g.text_x,
                      y, 2);
  const std::string time = time_label(m.ts);
  const vesk_ui::TextMetrics time_size = text.measure(time, 11.5);
  // The time's bottom is aligned with the name's. A 20-tall name and a 15-tall time put the time
  // at y + 5.
  paint_text_weighted(scene, text, ctx.transform, time, theme.text_muted, 11.5,
                      g.text_x + name_size.width + theme.spacing,
                      y + name_size.height - time_size.height);
}

}  // namespace

void draw_message_row(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                      const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                      const ListGeometry& geometry, const MeasuredRow& measured, double top,
                      const Rect& clip, std::vector<HitRegion>& hits) {
  const doc::ChatMessage& m = app.view.messages[measured.index];
  const MessageRow& row = measured.row;
  const RowOffsets at = row_offsets(row);
  const RowPainter parts{app, scene, text, theme, ctx, geometry, clip, hits};
  // Only the first row of a run by one author shows the avatar and name.
  if (row.first) draw_author_line(app, scene, text, theme, ctx, geometry, m, top + at.author);
  if (row.editing) {
    draw_edit_box(parts, top + at.body, top + at.edit_controls);
  } else if (measured.text) {
    const double y = top + at.body;
    if (m.mentions.empty()) {
      text.draw(scene, ctx.transform, *measured.text, {geometry.text_x, y}, theme.text_primary);
    } else {
      text.draw_rich(scene, ctx.transform, *measured.text, {geometry.text_x, y},
                     theme.text_primary);
    }
    // Only the local user's own messages get the menu region. It spans the row's width from the
    // text top to where the edited line starts, and push trims it to the visible list.
    if (is_local_user(app, m.author)) {
      parts.push({geometry.left, y, geometry.right, top + at.edited}, hit::MessageMenu{m.id});
    }
  }
  if (row.edited_h > 0) draw_edited_line(parts, m, top + at.edited);
  if (m.attachment) {
    draw_attachment_card(app, scene, text, theme, ctx, *m.attachment, geometry.text_x,
                         top + at.attachment, geometry.text_width);
  }
  if (row.reactions_h > 0) draw_reaction_row(parts, m, row.reaction_chip_h, top + at.reactions);
  if (row.thread_h > 0) draw_thread_box(parts, m, measured.replies, top + at.thread);
}

}  // namespace chat::app
