/*
 * Paints the navigation pane as frame steps. The rail goes at the pane's current x and the sidebar
 * kRailWidth to its right, both only while the pane is drawn or sliding. The sidebar reports
 * whether it drew the rename box, and the rename entry's focus is hidden on any frame where it did
 * not. A separate step paints the header's hamburger toggle, which opens the left flap.
 */
#include "app/panes/nav_pane.hpp"

#include <vesk_ui/surface.hpp>

#include "app/draw/draw_text.hpp"
#include "app/draw/window_layout.hpp"
#include "app/focus.hpp"
#include "app/panes/nav_parts.hpp"

namespace chat::app {

void paint_navigation_pane(Frame& f) {
  bool rename_drawn = false;
  if (pane_drawn(f.app.nav_anim, f.app.compact_nav)) {
    const double x = nav_pane_x(f.app);
    paint_workspace_rail(f, x);
    rename_drawn = paint_sidebar(f, x + kRailWidth);
  }
  // The rename box holds the keyboard exactly while it is on screen.
  if (!rename_drawn) hide_focus(f.app, TextEntry::RenameBox);
}

void paint_navigation_toggle(Frame& f) {
  const ChatApp& app = f.app;
  const bool thread_covers = app.compact_details && app.open_thread;
  const bool pane_docked = !app.compact_nav && pane_shown(app.nav_anim);
  // There is no toggle while a compact details pane shows a thread over the header, or while the
  // pane is docked (not compact and shown).
  if (thread_covers || pane_docked) return;
  const Rect header = header_rect(app);
  const double m = (header.y0 + header.y1) / 2;
  // The button is a 32 by 32 square, 12 px in from the header's left and centred on its middle.
  const Rect button{header.x0 + 12, m - 16, header.x0 + 44, m + 16};
  vesk_ui::surface::card(f.scene, f.ctx.transform, button, 8,
                         vesk_ui::Colors::lift(0.72f, f.theme.tokens));
  const vesk_ui::TextMetrics glyph = f.text.measure("☰", f.theme.title_text_size);
  const vesk_ui::Point c = button.center();
  draw_text(f.scene, f.text, f.ctx.transform, "☰", f.theme.text_primary, f.theme.title_text_size,
            c.x - glyph.width / 2, c.y - glyph.height / 2);
  push_hit_region(f.hits, button, hit::ToggleLeftFlap{});
}

}  // namespace chat::app
