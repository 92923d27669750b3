/*
 * Draws the inline rename box into a sidebar column, and ends a rename whose target has gone.
 * Drawing sets the input's layout, gives the rename entry focus and marks the column. That mark
 * lets the navigation pane hide the focus on frames that draw no box.
 */
#include "app/panes/rename_box.hpp"

#include "app/chat_view.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/focus.hpp"
#include "app/panes/nav_parts.hpp"

namespace chat::app {

void draw_rename_box(SidebarColumn& col, double x, double y, double width) {
  Frame& f = col.f;
  // The frame reaches 4 px left, 3 above and 19 below (x, y). The input inside is 16 tall and ends
  // 8 px short of the frame's right edge.
  const Rect frame{x - 4, y - 3, x + width, y + 19};
  fill_rounded_rect(f.scene, f.ctx.transform, frame, f.theme.field_bg, 5);
  stroke_rounded_rect(f.scene, f.ctx.transform, frame, f.theme.focus_border, 5, 1.4);
  f.app.rename_input.apply_layout_external({x, y, x + width - 8, y + 16});
  show_focus(f.app, TextEntry::RenameBox);
  f.app.rename_input.draw(f.scene, f.text, f.theme, f.ctx);
  push_row_region(col, frame, hit::FocusRename{});
  col.rename_drawn = true;
}

void end_vanished_rename(ChatApp& app) {
  if (!app.rename_target) return;
  const RenameTarget& target = *app.rename_target;
  const bool present =
      target.kind == RenameTarget::Kind::Conversation
          ? find_channel(app, target.id) != nullptr
          : target.kind == RenameTarget::Kind::Category && find_category(app, target.id) != nullptr;
  if (present) return;
  leave_rename(app);
  // After leaving, the input's text is cleared as well.
  app.rename_input.set_text("");
}

}  // namespace chat::app
