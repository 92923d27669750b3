// The identity bar at the foot of the sidebar: the local user, and during a call the deafen and
// mute buttons.

#include <algorithm>
#include <string>

#include <vesk_ui/painter.hpp>

#include "app/chat_view.hpp"
#include "app/draw/avatar_presence.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/message_list.hpp"
#include "app/draw/ui_text.hpp"
#include "app/panes/nav_pane.hpp"
#include "app/panes/nav_parts.hpp"

namespace chat::app {
namespace {

// Linear scan for the local user among the workspace's people. The pointer is into
// app.view.workspace_people, so it stays valid only while that vector is unchanged. Null when no
// person matches.
const doc::Person* local_workspace_person(const ChatApp& app) {
  for (const doc::Person& p : app.view.workspace_people) {
    if (is_local_user(app, p.id)) return &p;
  }
  return nullptr;
}

// A button that is on (muted or deafened) fills in the danger colour; one that is off fills in a
// lifted token tint. The glyph is centred by its measured size at 14.
void paint_call_button(Frame& f, const Rect& rect, bool active, std::string_view glyph) {
  fill_rounded_rect(f.scene, f.ctx.transform, rect,
                    active ? f.theme.danger : vesk_ui::Colors::lift(0.72f, f.theme.tokens), 8);
  const vesk_ui::TextMetrics size = f.text.measure(glyph, 14);
  const vesk_ui::Point c = rect.center();
  draw_text(f.scene, f.text, f.ctx.transform, glyph, f.theme.text_primary, 14, c.x - size.width / 2,
            c.y - size.height / 2);
}

}  // namespace

// The radius is 16 times the theme scale, never less than 16, and matches the avatar radius below.
// At scale 1 or less the bar is 2*16+24 = 56 tall; at scale 1.5 it is 2*24+24 = 72.
double identity_bar_height(const vesk_ui::Theme& theme) {
  // The avatar's disc with room above and below.
  return 2 * 16 * std::max(static_cast<double>(theme.theme_scale), 1.0) + 24;
}

bool identity_bar_shown(const ChatApp& app) {
  return local_user_listed(app) || app.call.in_call;
}

void paint_identity_bar(Frame& f, double x0, double x1) {
  const ChatApp& app = f.app;
  // With neither a listed user nor a call, nothing is painted and no region is pushed. The sidebar
  // then leaves its column bottom at the window's bottom.
  if (!identity_bar_shown(app)) return;
  const vesk_ui::Theme& theme = f.theme;
  const double H = identity_bar_height(theme);
  const Rect bar{x0, f.bounds.y1 - H, x1, f.bounds.y1};
  fill_rect(f.scene, f.ctx.transform, theme.rail_bg, bar);
  const double m = bar.center().y;
  const bool in_call = app.call.in_call;

  // The buttons first: the name ends before them.
  double text_right = x1 - theme.padding;
  // The buttons are squares of side q, laid from the right: mute at the right edge, deafen left of
  // it with spacing_small between. If the wider glyph measures 18 and spacing is 8, q = max(18+16,
  // 32) = 34.
  if (in_call) {
    const std::string mute = app.call.muted ? "🔇" : "🎤";
    const std::string deafen = app.call.deafened ? "🔕" : "🎧";
    const double glyph = std::max(f.text.measure(mute, 14).width, f.text.measure(deafen, 14).width);
    const double q = std::max(glyph + 2 * theme.spacing, 32.0);
    const double right = x1 - theme.padding;
    const Rect mute_rect{right - q, m - q / 2, right, m + q / 2};
    const Rect deafen_rect{right - 2 * q - theme.spacing_small, m - q / 2,
                           right - q - theme.spacing_small, m + q / 2};
    paint_call_button(f, deafen_rect, app.call.deafened, deafen);
    paint_call_button(f, mute_rect, app.call.muted, mute);
    push_hit_region(f.hits, deafen_rect, hit::CallDeafen{});
    push_hit_region(f.hits, mute_rect, hit::CallMute{});
    text_right = deafen_rect.x0 - theme.spacing;
  }

  const doc::Person* me = local_workspace_person(app);
  // In a call without the local user listed, the bar keeps only the buttons.
  if (me == nullptr) return;
  const double r = 16 * std::max(static_cast<double>(theme.theme_scale), 1.0);
  vesk_ui::Painter painter{f.scene, f.text, f.ctx.transform};
  avatar_with_presence(painter, theme, me->initials, static_cast<std::uint64_t>(me->color_idx),
                       static_cast<PresenceCode>(me->status), x0 + theme.padding + r, m, r);
  const double text_x = x0 + theme.padding + 2 * r + theme.spacing;
  const std::string name = ellipsize(f.text, me->name, 13, text_right - text_x);
  const std::string status =
      ui_text(in_call ? "chat-identity-in-voice" : "chat-identity-available");
  // When the name comes out empty, "Ag" is measured instead, so the status line keeps its place
  // under a full-height line.
  const double name_h = f.text.measure(name.empty() ? "Ag" : name, 13).height;
  const double status_h = f.text.measure(status, 11).height;
  // The name and status lines are centred as one block on the bar's middle m.
  const double top = m - (name_h + status_h) / 2;
  draw_text(f.scene, f.text, f.ctx.transform, name, theme.text_primary, 13, text_x, top);
  draw_text(f.scene, f.text, f.ctx.transform, status, theme.text_muted, 11, text_x, top + name_h);
}

}  // namespace chat::app
