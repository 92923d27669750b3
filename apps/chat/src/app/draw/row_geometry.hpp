#pragma once
// The geometry of a message row: the heights its parts measure, and where each part starts. The
// gaps between the parts are written once, in row_offsets, which measuring, the list's height sum
// and drawing all read.

#include <cstddef>
#include <memory>
#include <string>

#include <vesk_ui/geometry.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>

#include "app/draw/thread_replies.hpp"

namespace chat::app {

// The list's rectangle and the column message text is set in.
struct ListGeometry {
  vesk_ui::Rect area;
  double left = 0;        // L
  double right = 0;       // R
  double text_x = 0;      // where message text starts
  double text_width = 0;  // how wide it wraps
};

// The measured heights of a row's parts; 0 for a part the row does not have.
struct MessageRow {
  std::string id;
  double header_h = 0;      // the author line, on the first row of a group
  double text_h = 0;        // the text, or the edit box's text while editing
  double attachment_h = 0;  // the preview and its caption line
  double reactions_h = 0;   // the chips and the gap under them
  double edited_h = 0;      // "(edited) · view history"
  double thread_h = 0;      // the thread box
  double edit_h = 0;        // the edit box's hint and buttons under its frame
  double reaction_chip_h = 0;
  bool first = false;
  bool editing = false;
};

// Where each part starts, from the row's top, and the row's whole height.
struct RowOffsets {
  double author = 0;
  double body = 0;           // the text or the edit box
  double edit_controls = 0;  // the edit box's hint and buttons, under its frame
  double edited = 0;
  double attachment = 0;
  double reactions = 0;
  double thread = 0;
  double height = 0;
};
RowOffsets row_offsets(const MessageRow& row);
double message_row_height(const MessageRow& row);

// The heights every row shares, measured once per frame.
struct RowMetrics {
  double author_line = 0;
  double reaction_row = 0;
  double edited_line = 0;
  bool operator==(const RowMetrics&) const = default;
};
double author_line_height(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme);
double reaction_row_height(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme);
double edited_line_height(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme);
RowMetrics row_metrics(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme);
// The reactions part: a row of chips and the gap below it.
double reactions_part_height(const RowMetrics& metrics);

// One row as measured for the frame.
struct MeasuredRow {
  MessageRow row;
  std::size_t index = 0;  // into the view's messages
  double height = 0;      // row_offsets(row).height
  // The shaped text, drawn as measured.
  std::shared_ptr<const vesk_ui::TextLayout> text;
};

}  // namespace chat::app
