#pragma once
// The attachment picker: the files of the attachment directory, above the main composer, each
// row sharing its file in the open conversation. Its status line tells how listing and importing
// go.

#include <cstddef>

#include "app/draw/frame.hpp"

namespace chat::app {

// Where the picker's parts lie for a listing of `entries` at scale `s`, above the composer
// rectangle `composer`.
struct AttachmentPickerLayout {
  double s = 1;
  double k = 1;                // scale of insets, at most 1.2
  double u = 1;                // scale of the thumbnails, at most 1.15
  std::size_t rows_shown = 0;  // of the entries, at most 2, 4 or 6 by scale
  Rect panel;

  double header_bottom() const { return panel.y0 + 56 * s; }  // where the separator ends it
  Rect row(std::size_t index) const;
  Rect thumbnail(std::size_t index) const;
};

// At most this many rows by scale: fewer on large scales, where they are taller.
std::size_t attachment_picker_rows(double s);

AttachmentPickerLayout attachment_picker_layout(const Rect& composer, const Rect& bounds, double s,
                                                std::size_t entries);

// While the picker is open: a region over the whole window that closes it, then the panel.
void paint_attachment_picker(Frame& f);

}  // namespace chat::app
