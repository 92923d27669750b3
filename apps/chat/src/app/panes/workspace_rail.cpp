// The workspace rail: the inbox button with the unread total, and the selected workspace.

#include <vesk_ui/surface.hpp>

#include "app/draw/color_math.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/panes/nav_order.hpp"
#include "app/panes/nav_pane.hpp"
#include "app/panes/nav_parts.hpp"
#include "app/panes/sidebar_order.hpp"

namespace chat::app {
namespace {

// Centres text on a point by measuring it first and moving its origin back by half its width and
// height; for example, a text 12 wide centred at x 100 starts at x 94.
void paint_centred(Frame& f, std::string_view text, double size, int weight, Color color,
                   vesk_ui::Point centre) {
  const vesk_ui::TextMetrics m = f.text.measure(text, size, weight);
  paint_text_weighted(f.scene, f.text, f.ctx.transform, text, color, size, centre.x - m.width / 2,
                      centre.y - m.height / 2, weight);
}

// The button is 48 by 48, centred 34 to the right of the rail's left edge, with its top 16 below
// the pane's top. It is filled with the accent colour while the inbox view is open and drawn as a
// field-coloured card otherwise.
void paint_inbox_button(Frame& f, double x) {
  const Affine& t = f.ctx.transform;
  const double y0 = f.bounds.y0;
  const double cx = x + 34;
  const Rect button{cx - 24, y0 + 16, cx + 24, y0 + 64};
  const double cy = button.center().y;
  if (f.app.inbox_view) {
    fill_rounded_rect(f.scene, t, button, f.theme.accent, 16);
  } else {
    vesk_ui::surface::card(f.scene, t, button, 24, f.theme.field_bg);
  }
  draw_text(f.scene, f.text, t, "✉", f.app.inbox_view ? kBadgeText : f.theme.text_muted, 20,
            cx - 10, cy - 12);
  const std::uint64_t unread = total_unread(f.app.view.conversations);
  // The badge overlaps the button's top-right corner and appears only when the unread total across
  // the view's conversations is above zero; unread_badge_text caps what it shows at "99+".
  if (unread > 0) {
    const Rect badge{cx + 8, y0 + 12, cx + 29, y0 + 33};
    fill_rounded_rect(f.scene, t, badge, f.theme.danger, 10.5);
    paint_centred(f, unread_badge_text(unread), 9, 0, kBadgeText, badge.center());
  }
  push_hit_region(f.hits, button, hit::Inbox{});
}

void paint_workspace_button(Frame& f, double x) {
  const Affine& t = f.ctx.transform;
  const double y0 = f.bounds.y0;
  const doc::Workspace* workspace = nullptr;
  for (const doc::Workspace& w : f.app.view.workspaces) {
    if (w.id == f.app.view.selected_workspace) {
      workspace = &w;
      break;
    }
  }
  // With no workspace matching the selected id, nothing is drawn and no hit region is pushed, so
  // the rail holds only the inbox button.
  if (workspace == nullptr) return;
  const Rect button{x + 10, y0 + 82, x + 58, y0 + 130};
  Color glyph = kBadgeText;
  if (f.app.inbox_view) {
    vesk_ui::surface::card(f.scene, t, button, 24, f.theme.field_bg);
    glyph = f.theme.text_muted;
  } else {
    // In the workspace view, a 4 by 32 bar at the rail's left edge marks the workspace as current,
    // and the button takes the workspace's palette colour.
    fill_rounded_rect(f.scene, t, {x + 3, y0 + 90, x + 7, y0 + 122}, f.theme.text_primary, 2);
    fill_rounded_rect(f.scene, t, button,
                      palette_color(f.theme, static_cast<std::uint64_t>(workspace->color_idx)), 16);
  }
  paint_centred(f, workspace->glyph, 17, 3, glyph, button.center());
  push_hit_region(f.hits, button, hit::CurrentContext{});
}

}  // namespace

void paint_workspace_rail(Frame& f, double x) {
  const double y0 = f.bounds.y0;
  fill_rect(f.scene, f.ctx.transform, f.theme.rail_bg, {x, y0, x + kRailWidth, f.bounds.y1});
  paint_inbox_button(f, x);
  // The divider at y0 + 75 falls in the gap between the inbox button, which ends at y0 + 64, and
  // the workspace button, which starts at y0 + 82.
  stroke_hline(f.scene, f.ctx.transform, vesk_ui::surface::edge_on(f.theme.rail_bg), x + 18, x + 50,
               y0 + 75);
  paint_workspace_button(f, x);
}

}  // namespace chat::app
