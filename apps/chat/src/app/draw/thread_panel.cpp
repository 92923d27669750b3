/*
 * Paints the open thread into a pane: a header with the channel name and a close button, then the
 * parent message, a divider with the reply count, each reply stacked downward, and finally the
 * thread composer. The messages, divider and replies are painted inside a clip that runs from the
 * header separator to just above the composer. Each painter takes a top y and returns the y where
 * the next item starts, so the layout is one running y passed through draw_thread_message and
 * draw_divider. Replies come from the precomputed reply rows when app.list_rows describes the app,
 * else from a scan of the conversation's messages. Hit regions come from the header's close button
 * and are also passed on to draw_composer.
 */
#include "app/draw/thread_panel.hpp"

#include <algorithm>
#include <string>

#include <vesk_ui/button.hpp>
#include <vesk_ui/painter.hpp>
#include <vesk_ui/surface.hpp>

#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/draw/attachment_card.hpp"
#include "app/draw/attachment_sizes.hpp"
#include "app/draw/avatar_presence.hpp"
#include "app/draw/color_math.hpp"
#include "app/draw/composer_layout.hpp"
#include "app/draw/composer_panel.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/thread_replies.hpp"
#include "app/draw/time_labels.hpp"

namespace chat::app {
namespace {

// "Thread" with the conversation under it, and the button that closes the panel.
void draw_header(const ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                 const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                 const vesk_ui::Rect& pane, std::vector<HitRegion>& hits) {
  // s1 caps the scale at 1.2, so horizontal insets and the close button stop growing on large
  // scales while vertical offsets still use the full s.
  const double s = theme.theme_scale;
  const double s1 = std::min(s, 1.2);
  // In the compact layout at scales up to 1.25 the back button sits at the left (x0+12 to x0+78),
  // so the title starts at a fixed x0+92 to clear it.
  const bool small = s <= 1.25 && app.compact_details;
  const double x = small ? pane.x0 + 92 : pane.x0 + 16 * s1;
  paint_text_weighted(scene, text, ctx.transform, "Thread", theme.text_primary, 15, x,
                      pane.y0 + 12 * s);
  // A channel that cannot be found gives the bare label "#".
  const doc::Channel* channel = find_channel(app, app.view.current_conversation);
  paint_text_weighted(scene, text, ctx.transform, "#" + (channel ? channel->name : std::string()),
                      theme.text_muted, 11.5, x, pane.y0 + 31 * s);

  // Small layout: a fixed 66 by 32 button at the top left, sized for the back label. Otherwise: a
  // square of side 44*s1, 12 in from the right edge. For example, s=1.5 gives s1=1.2 and a side of
  // 52.8, spanning y0+12 to y0+64.8.
  const vesk_ui::Rect close =
      small ? vesk_ui::Rect{pane.x0 + 12, pane.y0 + 10, pane.x0 + 78, pane.y0 + 42}
            : vesk_ui::Rect{pane.x1 - 44 * s1 - 12, pane.y0 + 8 * s, pane.x1 - 12,
                            pane.y0 + 8 * s + 44 * s1};
  vesk_ui::Painter painter{scene, text, ctx.transform};
  vesk_ui::Button::paint(painter, theme, close, 1, 8, app.compact_details ? "← Back" : "✕", 13,
                         true, false);
  // The region is the painted rectangle, so a click anywhere on the button closes the thread.
  push_hit_region(hits, close, hit::CloseThread{});
}

// The reply count between the parent and its replies; returns where the replies start.
double draw_divider(const ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                    const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                    const vesk_ui::Rect& pane, double card_x, double bottom) {
  const double s = theme.theme_scale;
  const double s1 = std::min(s, 1.2);
  // Dereferences app.open_thread, so it relies on the caller's open-thread check. It prefers the
  // reply list's count and counts the messages when no thread entry is found.
  const ReplyThread* thread = app.list_rows.thread_of(app, *app.open_thread);
  const std::string label = reply_count_label(
      thread ? thread->replies.size() : reply_count(app.view.messages, *app.open_thread));
  const vesk_ui::TextMetrics size = text.measure(label, 11.5);
  const double line_y = bottom + 14;
  // The label is centred in the pane. The lines run from card_x to 10*s before the label, and from
  // 10*s after it to 16*s1 short of the right edge.
  const double left = (pane.x0 + pane.x1) / 2 - size.width / 2;
  paint_text_weighted(scene, text, ctx.transform, label, theme.text_muted, 11.5, left,
                      line_y - size.height / 2);
  const vesk_ui::Color edge = vesk_ui::surface::edge_on(theme.panel_bg);
  stroke_hline(scene, ctx.transform, edge, card_x, left - 10 * s, line_y);
  stroke_hline(scene, ctx.transform, edge, left + size.width + 10 * s, pane.x1 - 16 * s1, line_y);
  // The replies start 30*s below the parent; at s=1 that is 16 below the divider line drawn at
  // bottom+14.
  return bottom + 30 * s;
}

}  // namespace

// The avatar sits in the left column at card_x. The name and time form the first line at text_x,
// followed by the wrapped text, the attachment card and the reaction chips, each moving bottom
// down by its height. The 10*s gap added to the result lets messages be chained.
double draw_thread_message(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                           const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                           const doc::ChatMessage& message, double card_x, double text_x,
                           double width, double top) {
  const double s = theme.theme_scale;
  const double k = std::min(s, 1.2);
  const vesk_ui::Affine& t = ctx.transform;
  const doc::Person* person = find_person(app, message.author);
  // With no known author, no avatar is drawn and the name uses palette colour 0.
  if (person) {
    vesk_ui::Painter painter{scene, text, t};
    avatar_with_presence(
        painter, theme, person->initials, static_cast<std::uint64_t>(person->color_idx),
        static_cast<PresenceCode>(person->status), card_x + 16 * k, top + 14 * s, 14 * k);
  }
  const std::uint64_t color = person ? static_cast<std::uint64_t>(person->color_idx) : 0;
  // The returned width places the time 8*s after the name.
  const double name_width = paint_text_weighted(scene, text, t, author_label(app, message.author),
                                                palette_color(theme, color), 13.5, text_x, top, 2);
  paint_text_weighted(scene, text, t, time_label(message.ts), theme.text_muted, 11,
                      text_x + name_width + 8 * s, top + 2 * s);

  double bottom = top + 19 * s;
  if (!message.text.empty()) {
    // The text is measured at the same size and wrap width it is painted with, so the advance
    // matches the painted lines.
    const double height = text.measure(message.text, 14, 0, width).height;
    paint_text_weighted(scene, text, t, message.text, theme.text_primary, 14, text_x, bottom, 0,
                        TextFlags{width});
    bottom += height + 4 * s;
  }
  if (message.attachment) {
    draw_attachment_card(app, scene, text, theme, ctx, *message.attachment, text_x, bottom, width);
    // The advance comes from attachment_block_height, not from the card painter, so the two must
    // agree for the next block to line up.
    bottom += attachment_block_height(*message.attachment, width, s);
  }

  if (!message.reactions.empty()) {
    double x = text_x;
    for (const doc::Reaction& reaction : message.reactions) {
      const std::string label = reaction.emoji + " " + std::to_string(reaction.users.size());
      const vesk_ui::TextMetrics size = text.measure(label, 11.5);
      // Chips flow left to right on one row without wrapping. Each chip is its label width plus 16
      // wide and 22 high, with 5*s between chips; a label 30 wide gives a 46-wide chip.
      const vesk_ui::Rect chip{x, bottom, x + size.width + 16, bottom + 22};
      vesk_ui::surface::card(scene, t, chip, 11, vesk_ui::Colors::lift(0.35f, theme.tokens));
      paint_text_weighted(scene, text, t, label, theme.text_primary, 11.5, x + 8 * s,
                          chip.center().y - 7 * s);
      x = chip.x1 + 5 * s;
    }
    // The row adds a fixed 28*s however many reactions there are.
    bottom += 28 * s;
  }
  return bottom + 10 * s;
}

void draw_thread_panel(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                       const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                       const vesk_ui::Rect& pane, std::vector<HitRegion>& hits) {
  // With no open thread nothing is painted and no regions are pushed; everything below
  // dereferences app.open_thread.
  if (!app.open_thread) return;
  const double s = theme.theme_scale;
  const double s1 = std::min(s, 1.2);
  const vesk_ui::Affine& t = ctx.transform;
  fill_rect(scene, t, theme.panel_bg, pane);
  const vesk_ui::Color edge = vesk_ui::surface::edge_on(theme.panel_bg);
  // A 1-pixel line in the edge colour runs down the pane's left side.
  fill_rect(scene, t, edge, {pane.x0, pane.y0, pane.x0 + 1, pane.y1});

  // The composer's height follows its current text wrapped at its width, so the clipped thread
  // area shrinks as the draft grows.
  const double composer_height =
      text.measure(app.thread_composer.text(), 15, 0, thread_composer_wrap_width(pane)).height;
  const vesk_ui::Rect composer = thread_composer_rect(pane, composer_height);

  draw_header(app, scene, text, theme, ctx, pane, hits);
  vesk_ui::surface::separator(scene, t, pane.x0, pane.x1, pane.y0 + 52 * s, theme.padding,
                              theme.panel_bg);
  // Replies beyond the clip are cut off rather than drawn over the composer; scene.pop_layer below
  // closes this clip.
  push_clip(scene, t, {pane.x0, pane.y0 + 52 * s, pane.x1, composer.y0 - theme.spacing});

  const double card_x = pane.x0 + 16 * s1;
  const double text_x = pane.x0 + 58 * s1;
  // The text column is at least 60 wide, even when the pane is narrower than its insets.
  const double width = std::max(pane.x1 - text_x - 14 * s1, 60.0);
  double y = pane.y0 + 64 * s;
  // If the parent message is not found, the divider is skipped and the replies start at the first
  // y.
  if (const doc::ChatMessage* parent = find_message(app, *app.open_thread)) {
    const double bottom =
        draw_thread_message(app, scene, text, theme, ctx, *parent, card_x, text_x, width, y);
    y = draw_divider(app, scene, text, theme, ctx, pane, card_x, bottom);
  }
  // The reply rows hold indices into app.view.messages and are only used when they describe the
  // app. Otherwise every message is tested against the parent, in message order.
  if (app.list_rows.describes(app)) {
    if (const ReplyThread* thread = app.list_rows.thread_of(app, *app.open_thread)) {
      for (std::uint32_t i : thread->replies) {
        y = draw_thread_message(app, scene, text, theme, ctx, app.view.messages[i], card_x, text_x,
                                width, y);
      }
    }
  } else {
    for (const doc::ChatMessage& m : app.view.messages) {
      if (is_reply_of(m, *app.open_thread)) {
        y = draw_thread_message(app, scene, text, theme, ctx, m, card_x, text_x, width, y);
      }
    }
  }
  scene.pop_layer();

  draw_composer(app, TextEntry::ThreadComposer, scene, text, theme, ctx, composer, false,
                hit::FocusThread{}, hits);
}

}  // namespace chat::app
