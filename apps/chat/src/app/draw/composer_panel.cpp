/*
 * Paints a composer bar and its text input. draw_composer checks write permission first and falls
 * back to a lock notice. Otherwise it reads the input's text and focus into a ComposerBarStyle and
 * passes it to draw_composer_bar. That function paints the rounded field and the buttons where
 * composer_bar_layout puts them, records hit regions and returns the box for the text input.
 * draw_composer then hands that box to the input, draws the input, and draws the status pill above
 * the bar last.
 */
#include "app/draw/composer_panel.hpp"

#include <vesk_ui/button.hpp>
#include <vesk_ui/painter.hpp>
#include <vesk_ui/surface.hpp>

#include "actions/text_trim.hpp"
#include "app/chat_app.hpp"
#include "app/draw/composer_layout.hpp"
#include "app/draw/composer_status.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "common/permissions.hpp"

namespace chat::app {

vesk_ui::Rect draw_composer_bar(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                                const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                                const vesk_ui::Rect& bar, std::string_view composer_text,
                                const ComposerBarStyle& style, HitTarget focus_target,
                                std::vector<HitRegion>& hits) {
  const vesk_ui::Affine& t = ctx.transform;
  fill_rounded_rect(scene, t, bar, theme.field_bg, 14);
  // The border uses the theme's focus colour while the input is focused, and otherwise an edge
  // colour derived from the field's own background.
  stroke_rounded_rect(
      scene, t, bar,
      style.focused ? theme.focus_border : vesk_ui::surface::edge_on(theme.field_bg, 1.6f), 14, 1);
  // The whole bar is recorded before its buttons, so the button regions come later in the hit list
  // and take presses where they overlap the bar.
  push_hit_region(hits, bar, std::move(focus_target));

  const ComposerBarLayout layout = composer_bar_layout(bar, theme, style.show_attach);
  vesk_ui::Painter painter{scene, text, t};
  // layout.attach is empty unless show_attach was set, so the attach button is neither painted nor
  // pressable without it.
  if (layout.attach) {
    vesk_ui::Button::paint(painter, theme, *layout.attach, 1, 8, "+", 20, true, false);
    push_hit_region(hits, *layout.attach, hit::Attach{});
  }
  // Both trailing flags follow style.has_text, so the send button's look changes with whether the
  // draft is blank.
  vesk_ui::Button::paint(painter, theme, layout.send, 1, 9, "➤", 16, style.has_text,
                         style.has_text);
  push_hit_region(hits, layout.send, hit::Send{});

  // The emoji is painted as text, not as a Button, so it is measured and offset by half its size
  // to centre it on the layout's emoji box.
  const vesk_ui::TextMetrics emoji = text.measure("🙂", 16);
  const vesk_ui::Point centre = layout.emoji.center();
  paint_text_weighted(scene, text, t, "🙂", theme.text_muted, 16, centre.x - emoji.width / 2,
                      centre.y - emoji.height / 2);
  push_hit_region(hits, layout.emoji, hit::ComposerEmoji{layout.emoji_anchor});

  // An empty draft is measured as "Ag" so the box keeps one line's height instead of collapsing to
  // zero. Other text is measured wrapped at the column's wrap width, so a draft that wraps to
  // three lines makes the box, and thus the input, three lines tall.
  const double text_height =
      composer_text.empty() ? text.measure("Ag", 15).height
                            : text.measure(composer_text, 15, 0, layout.text_wrap_width()).height;
  return composer_text_rect(layout, bar, theme, text_height);
}

void draw_read_only_notice(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                           const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                           const vesk_ui::Rect& bar) {
  vesk_ui::surface::card(scene, ctx.transform, bar, 14, vesk_ui::Colors::lift(0.35f, theme.tokens));
  paint_text_weighted(scene, text, ctx.transform, "🔒 View-only access to this workspace",
                      theme.text_muted, 14, bar.x0 + 16, bar.center().y - 8);
}

void draw_composer(ChatApp& app, TextEntry composer, vesk_ui::Scene& scene,
                   vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                   const vesk_ui::Rect& bar, bool show_attach, HitTarget focus_target,
                   std::vector<HitRegion>& hits) {
  // Focus is shown before the permission check, so it is set even when only the notice is drawn.
  show_focus(app, composer);
  if (!can_write(app.permissions)) {
    draw_read_only_notice(scene, text, theme, ctx, bar);
    return;
  }
  vesk_ui::TextInput& input = entry_input(app, composer);
  // is_blank decides has_text, so a draft of only whitespace counts as empty and leaves send in
  // its idle look.
  const ComposerBarStyle style{!actions::is_blank(input.text()), show_attach, input.focused()};
  const vesk_ui::Rect box = draw_composer_bar(scene, text, theme, ctx, bar, input.text(), style,
                                              std::move(focus_target), hits);
  // The box has to be applied before draw so the input paints and places its caret at this frame's
  // geometry.
  input.apply_layout_external(box);
  input.draw(scene, text, theme, ctx);
  draw_composer_status(app, composer, scene, text, theme, ctx, bar);
}

void draw_main_composer(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                        const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                        const vesk_ui::Rect& rect, std::vector<HitRegion>& hits) {
  // The main composer always offers attach, and a press on its bar asks for the main focus target.
  draw_composer(app, TextEntry::Composer, scene, text, theme, ctx, rect, true, hit::FocusMain{},
                hits);
}

}  // namespace chat::app
