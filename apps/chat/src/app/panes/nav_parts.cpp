// What the parts of the navigation pane share.
#include "app/panes/nav_parts.hpp"

#include <algorithm>
#include <utility>

#include "app/draw/draw_text.hpp"

namespace chat::app {

// The text is measured at the same size and weight it is painted at, so the vertical centring on m
// matches what is drawn. The result is whatever paint_text_weighted returns.
double paint_text_middled(Frame& f, std::string_view text, double size, int weight,
                          vesk_ui::Color color, double x, double m) {
  const vesk_ui::TextMetrics measured = f.text.measure(text, size, weight);
  return paint_text_weighted(f.scene, f.text, f.ctx.transform, text, color, size, x,
                             m - measured.height / 2, weight);
}

void push_row_region(SidebarColumn& col, const Rect& rect, HitTarget target) {
  Rect cut = rect;
  // Only the bottom edge is cut. A row straddling col.bottom keeps its upper part as a hit region;
  // a row wholly below it becomes empty and pushes nothing.
  cut.y1 = std::min(cut.y1, col.bottom);
  if (cut.is_empty()) return;
  push_hit_region(col.f.hits, cut, std::move(target));
}

}  // namespace chat::app
