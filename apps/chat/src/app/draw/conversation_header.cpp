/*
 * Draws the header band above the message list. The call and people buttons are placed right to
 * left from the header's right edge, and both appear only when local_user_listed holds.
 * place_button sizes each button to its label and centres it on the band's middle line. `e`
 * follows the left edge of the leftmost button placed, so the channel name and subtitle after it
 * know where to stop. Then come the channel sign, the cut-down name, and a subtitle built from the
 * topic, with the workspace name added in inbox view.
 */
#include "app/draw/conversation_header.hpp"

#include <algorithm>
#include <string>

#include <vesk_ui/surface.hpp>

#include "app/chat_view.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/message_list.hpp"
#include "app/draw/window_layout.hpp"

namespace chat::app {
namespace {

struct HeaderButton {
  Rect rect;
  std::string label;
  vesk_ui::TextMetrics size;
};

// The button's right edge lies at `right` and its width is the label plus `pad` each side. It is
// control_height tall, centred on `middle`. A 60-wide label with pad 12 gives x0 = right - 84.
HeaderButton place_button(vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                          std::string label, double right, double middle, double pad) {
  HeaderButton b;
  b.size = text.measure(label, theme.button_text_size);
  const double width = b.size.width + 2 * pad;
  b.rect = {right - width, middle - theme.control_height / 2, right,
            middle + theme.control_height / 2};
  b.label = std::move(label);
  return b;
}

// Centres the measured label on the button's rect.
void paint_label(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                 const vesk_ui::DrawCtx& ctx, const HeaderButton& b, vesk_ui::Color color) {
  const vesk_ui::Point c = b.rect.center();
  paint_text_weighted(scene, text, ctx.transform, b.label, color, theme.button_text_size,
                      c.x - b.size.width / 2, c.y - b.size.height / 2);
}

// A header button is filled while it is on and a lifted card while it is off.
struct ButtonLook {
  bool on = false;
  vesk_ui::Color on_fill;
  vesk_ui::Color on_label;
  float off_lift = 0;
  vesk_ui::Color off_label;
};

// When on, the button is a plain rounded fill. When off, it is a card lifted by off_lift, and the
// label colour switches to match.
void paint_button(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                  const vesk_ui::DrawCtx& ctx, const HeaderButton& b, const ButtonLook& look) {
  if (look.on) {
    fill_rounded_rect(scene, ctx.transform, b.rect, look.on_fill, 8);
  } else {
    vesk_ui::surface::card(scene, ctx.transform, b.rect, 8,
                           vesk_ui::Colors::lift(look.off_lift, theme.tokens));
  }
  paint_label(scene, text, theme, ctx, b, look.on ? look.on_label : look.off_label);
}

// This is a linear search of the view's workspaces. An unknown id gives a fixed fallback name
// rather than an empty one.
std::string workspace_name(const ChatApp& app, std::string_view id) {
  for (const doc::Workspace& w : app.view.workspaces) {
    if (w.id == id) return w.name;
  }
  return "Vesk workspace";
}

}  // namespace

void draw_conversation_header(const ChatApp& app, vesk_ui::Scene& scene,
                              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                              const vesk_ui::DrawCtx& ctx, std::vector<HitRegion>& hits) {
  const Rect header = header_rect(app);
  const double m = (header.y0 + header.y1) / 2;
  const double left = header.x0, right = header.x1;
  // e is the right limit for the title text. It starts at the header's edge and moves left past
  // each button placed.
  double e = right;

  if (local_user_listed(app)) {
    const bool in_call = app.call.in_call;
    // The call button's label shows whether a call is live, and the button is filled with the
    // accent colour while it is.
    HeaderButton call = place_button(text, theme, in_call ? "● In call" : "📹 Call",
                                     right - theme.pane_inset, m, theme.padding);
    const ButtonLook call_look{in_call, theme.accent, theme.on_surface(theme.accent), 0.72f,
                               theme.text_primary};
    paint_button(scene, text, theme, ctx, call, call_look);
    push_hit_region(hits, call.rect, hit::StartCall{});
    e = call.rect.x0;

    // The people button sits theme.spacing left of the call button, and its label is the count of
    // workspace people.
    HeaderButton people =
        place_button(text, theme, "👥 " + std::to_string(app.view.workspace_people.size()),
                     e - theme.spacing, m, theme.spacing);
    // The people button shows as on while the details pane is shown docked, not in its compact
    // overlay form.
    const ButtonLook people_look{pane_shown(app.details_anim) && !app.compact_details,
                                 theme.accent.multiply_alpha(0.22f), theme.on_accent_tint, 0.35f,
                                 theme.text_muted};
    paint_button(scene, text, theme, ctx, people, people_look);
    push_hit_region(hits, people.rect, hit::ToggleRightFlap{});
    e = people.rect.x0;
  }

  const bool nav_docked = pane_shown(app.nav_anim) && !app.compact_nav;
  // The sign starts 18 in from the header's left edge while the navigation pane is docked, and 54
  // in otherwise.
  const double x = left + (nav_docked ? 18 : 54);
  const doc::Channel* channel = find_channel(app, app.view.current_conversation);
  // channel is null when the current conversation finds no channel. Then the sign is "#", the name
  // is empty and no subtitle is drawn.
  const bool voice = channel && channel->kind == doc::ChannelKind::Voice;
  paint_text_weighted(scene, text, ctx.transform, voice ? "🔊" : "#", theme.text_muted, 18, x,
                      m - 11);
  // The name runs from x + 22 to 12 short of e. With x = 18 and e = 400, that leaves 400 - 12 - 40
  // = 348.
  const std::string name =
      ellipsize(text, channel ? channel->name : std::string(), 17, (e - 12) - (x + 22));
  const double name_width = paint_text_weighted(scene, text, ctx.transform, name,
                                                theme.text_primary, 17, x + 22, m - 11, 3);

  std::string subtitle;
  // In inbox view the subtitle names the workspace, as "From <ws>" when there is no topic and
  // "<ws> · <topic>" when there is one.
  if (app.inbox_view && channel) {
    const std::string ws = workspace_name(app, channel->workspace);
    subtitle = channel->topic.empty() ? "From " + ws : ws + " · " + channel->topic;
  } else if (channel) {
    subtitle = channel->topic;
  }
  const double sub_x = x + 22 + name_width + 18;
  const double room = (e - 12) - sub_x;
  // The subtitle is drawn only with at least 48 of room, so a cramped header drops it instead of
  // showing little more than an ellipsis.
  if (!subtitle.empty() && room >= 48) {
    paint_text_weighted(scene, text, ctx.transform, ellipsize(text, subtitle, 13, room),
                        theme.text_muted, 13, sub_x, m - 7);
  }
}

}  // namespace chat::app
