#pragma once
// A band along the top of the window with what the person must not miss whatever the widget
// shows (that changes are not being saved, and why). While it has anything to say the widget is
// laid out below it.

#include <string>
#include <vector>

#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text_renderer.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui {

class NoticeBand {
 public:
  // One sentence or two a line; none: no band. True when they differ from the ones shown.
  bool set_lines(std::vector<std::string> lines);
  const std::vector<std::string>& lines() const { return lines_; }

  // Its height in a window `width` wide (logical pixels), each line wrapped to fit; 0 without
  // lines.
  double height(TextRenderer& text, double width);
  // Paints the band across the top of `window` (logical pixels, under the context's transform).
  void draw(Scene& scene, const Rect& window, TextRenderer& text, const Theme& theme,
            const DrawCtx& ctx);

 private:
  std::vector<std::string> lines_;
};

}  // namespace vesk_ui
