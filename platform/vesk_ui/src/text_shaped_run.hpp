#pragma once
// One shaping of a stretch of text and its lines, kept as long as a layout draws from it.

#include <pango/pango.h>

#include <vector>

#include "vesk_ui/text_layout.hpp"

namespace vesk_ui::detail {

struct ShapedRun {
  explicit ShapedRun(PangoLayoutPtr shaped);

  PangoLayoutPtr layout;
  // Relative to the run's first byte and top; lengths as Pango gives them.
  std::vector<LineMetrics> lines;
  std::vector<long> line_chars;  // the character index of each line's first byte
  std::vector<PangoLayoutLine*> pango_lines;
  std::vector<int> unknown_glyphs;  // per line
  double extent_width = 0;
  double extent_height = 0;
};

}  // namespace vesk_ui::detail
