/*
 * Turns a row's part heights into the top of each part and the row's total height, with every
 * fixed gap written here once. The shared part heights come from text line heights with minimums,
 * and are measured once into RowMetrics.
 */
#include "app/draw/row_geometry.hpp"

#include <algorithm>

namespace chat::app {
namespace {

// Above the author line of a group's first row, and above any other row.
constexpr double kGroupTop = 14;
constexpr double kRowTop = 3;
// Below the text, and between the edit box's text and its frame.
constexpr double kTextGap = 2;
constexpr double kEditFramePadding = 16;
constexpr double kReactionGap = 6;
constexpr double kRowBottom = 4;

}  // namespace

// For example, a first row with a 24 header and 40 text gives author 14, body 38, edited 80, and
// height 84. A later row with 20 text gives body 3 and height 29.
RowOffsets row_offsets(const MessageRow& row) {
  RowOffsets at;
  at.author = kGroupTop;
  at.body = row.first ? kGroupTop + row.header_h : kRowTop;
  at.edit_controls = at.body + row.text_h + kEditFramePadding;
  // While editing, the parts below start after the frame (text + 16) and the controls. Otherwise
  // they start after the text plus a 2 gap, or right at the body when there is no text.
  at.edited = row.editing ? at.edit_controls + row.edit_h
                          : at.body + (row.text_h > 0 ? row.text_h + kTextGap : 0);
  at.attachment = at.edited + row.edited_h;
  at.reactions = at.attachment + row.attachment_h;
  at.thread = at.reactions + row.reactions_h;
  at.height = at.thread + row.thread_h + kRowBottom;
  return at;
}

double message_row_height(const MessageRow& row) {
  return row_offsets(row).height;
}

double author_line_height(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) {
  return text.line_height(14.5, 2) + theme.spacing_small;
}

// At least 26 tall, so chips stay tappable at small text sizes; the edited line likewise keeps at
// least 18.
double reaction_row_height(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) {
  return std::max(text.line_height(12.5) + 2 * theme.spacing_small, 26.0);
}

double edited_line_height(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) {
  return std::max(text.line_height(11.5) + theme.spacing_small, 18.0);
}

RowMetrics row_metrics(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) {
  return {author_line_height(text, theme), reaction_row_height(text, theme),
          edited_line_height(text, theme)};
}

double reactions_part_height(const RowMetrics& metrics) {
  return metrics.reaction_row + kReactionGap;
}

}  // namespace chat::app
