// The conversation rows of one sidebar group, and under a voice conversation the people in its
// call.

#include <algorithm>
#include <optional>
#include <string>

#include <vesk_ui/painter.hpp>

#include "app/chat_view.hpp"
#include "app/draw/avatar_presence.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/panes/nav_parts.hpp"
#include "app/panes/sidebar_order.hpp"

namespace chat::app {
namespace {

// How far the row being swiped has travelled left; none for every other row.
struct Swipe {
  // Id of the conversation whose row is being dragged.
  std::string id;
  // Leftward travel in pixels, never negative.
  double offset;
};
// The drag index counts rows in sorted_channels order, and an index past the end gives no swipe.
// The offset is press.x minus current.x, floored at 0. A press at 200 dragged to 150 gives 50,
// while a drag to the right gives 0.
std::optional<Swipe> current_swipe(const ChatApp& app) {
  if (!app.drag_state) return std::nullopt;
  const std::vector<const doc::Channel*> order = sorted_channels(app);
  if (app.drag_state->index >= order.size()) return std::nullopt;
  return Swipe{order[app.drag_state->index]->id,
               std::max(app.drag_state->press.x - app.drag_state->current.x, 0.0)};
}

// The badge's half-height b is at least 9, and b is also the corner radius, so the badge is a
// pill. Its width is the count's width plus 14, ending 8 inside the row's right edge. The digits
// start 7 in from its left edge.
void paint_unread_badge(Frame& f, std::uint32_t unread, const Rect& row, double m) {
  const std::string count = std::to_string(unread);
  const vesk_ui::TextMetrics size = f.text.measure(count, 11);
  const double b = std::max(size.height + f.theme.spacing_small, 18.0) / 2;
  const Rect badge{row.x1 - size.width - 22, m - b, row.x1 - 8, m + b};
  fill_rounded_rect(f.scene, f.ctx.transform, badge, f.theme.accent, b);
  paint_text_weighted(f.scene, f.text, f.ctx.transform, count, kBadgeText, 11, badge.x0 + 7,
                      m - size.height / 2);
}

// d shifts the whole row left by the swipe offset. The selection fill, icon, name, badge and hit
// region all use the shifted rectangle.
void paint_row(SidebarColumn& col, const doc::Channel& c, double y, double h, double d) {
  Frame& f = col.f;
  const vesk_ui::Theme& theme = f.theme;
  const Affine& t = f.ctx.transform;
  const double X = col.x0, X1 = col.x1;
  const Rect row{X + 8 - d, y, X1 - 8 - d, y + h};
  const double m = row.center().y;
  // Offsets of 1 or less show nothing. Beyond that, a red backing with a trash icon is drawn at
  // the unshifted position, under the row that slides off it.
  if (d > 1) {
    fill_rounded_rect(f.scene, t, {X + 8, y, X1 - 8, y + h}, theme.danger.multiply_alpha(0.9f), 8);
    paint_text_middled(f, "🗑", 14, 0, kBadgeText, X1 - 30, m);
  }
  const bool voice = c.kind == doc::ChannelKind::Voice;
  // Voice rows are never shown as selected, even when their id matches the current conversation.
  const bool selected = !voice && c.id == f.app.view.current_conversation;
  if (selected) {
    fill_rounded_rect(f.scene, t, row, vesk_ui::Colors::lift(0.72f, theme.tokens), 8);
    fill_rounded_rect(f.scene, t, {X, m - 10, X + 4, m + 10}, theme.accent, 2);
  }
  paint_text_middled(f, voice ? "🔊" : "#", 14, 0, selected ? theme.accent_text : theme.text_muted,
                     row.x0 + 10, m);

  // A row under rename shows the rename box in place of its name and pushes no region of its own.
  const bool renaming = f.app.rename_target == RenameTarget{RenameTarget::Kind::Conversation, c.id};
  if (renaming) {
    draw_rename_box(col, row.x0 + 32, y + 6, row.width() - 80);
  } else {
    // Unread rows draw the name with weight 2 and in the primary colour, as selected rows do.
    paint_text_middled(f, ellipsize(f.text, c.name, 14, row.width() - 80), 14, c.unread > 0 ? 2 : 0,
                       c.unread > 0 || selected ? theme.text_primary : theme.text_muted,
                       row.x0 + 32, m);
  }
  const media::LocalCall& call = f.app.call;
  // The dot for the local call takes the place of the unread badge, so a row never shows both.
  if (call.in_call && call.channel_id == c.id) {
    fill_circle(f.scene, t, theme.tokens_base, row.x1 - 16, m, 4);
  } else if (c.unread > 0) {
    paint_unread_badge(f, c.unread, row, m);
  }
  if (renaming) return;
  if (voice) {
    push_row_region(col, row, hit::VoiceChannel{c.id});
  } else {
    push_row_region(col, row, hit::Channel{c.id});
  }
}

// The people in a voice conversation's call, each known person on a row of its own.
double paint_participants(SidebarColumn& col, const doc::Channel& c, double y) {
  // A conversation with no participant list returns y unchanged and adds no height.
  const auto found = col.f.app.call_participants.find(c.id);
  if (found == col.f.app.call_participants.end()) return y;
  Frame& f = col.f;
  const vesk_ui::Theme& theme = f.theme;
  const double X = col.x0, X1 = col.x1;
  // Each participant row is at least 24 tall and is followed by a 2 gap.
  const double p = std::max(f.text.line_height(12) + 2 * theme.spacing_small, 24.0);
  vesk_ui::Painter painter{f.scene, f.text, f.ctx.transform};
  for (const doc::CallParticipant& participant : found->second) {
    // Stops at the column's bottom; the returned y then tells draw_channel_rows to stop as well.
    if (y >= col.bottom) break;
    const doc::Person* person = find_person(f.app, participant.user);
    // A participant with no known person is skipped and takes no space.
    if (person == nullptr) continue;
    const double m = y + p / 2;
    // The speaking ring appears only for a participant who is talking and not muted, and the name
    // is brightened only then.
    const bool speaking = participant.talking && !participant.muted;
    if (speaking) stroke_circle(f.scene, f.ctx.transform, theme.tokens_base, X + 47, m, 11.5, 2);
    avatar_with_presence(painter, theme, person->initials,
                         static_cast<std::uint64_t>(person->color_idx),
                         static_cast<PresenceCode>(person->status), X + 47, m, 9);
    paint_text_middled(f,
                       ellipsize(f.text, person_display_name(f.app, person->id), 12, X1 - X - 104),
                       12, 0, speaking ? theme.text_primary : theme.text_muted, X + 62, m);
    // The muted icon takes precedence over the audio-only icon.
    if (participant.muted) {
      paint_text_middled(f, "🔇", 11, 0, theme.danger, X1 - 26, m);
    } else if (participant.audio_only) {
      paint_text_middled(f, "🎧", 11, 0, theme.text_muted, X1 - 26, m);
    }
    y += p + 2;
  }
  return y;
}

}  // namespace

// Row height is at least 32. The returned y lies past the last row and any call participants under
// it, and the next group starts there.
double draw_channel_rows(SidebarColumn& col, std::string_view category, double y) {
  Frame& f = col.f;
  const double h = std::max(f.text.line_height(14, 2) + 2 * f.theme.spacing_small, 32.0);
  const std::optional<Swipe> swipe = current_swipe(f.app);
  for (const doc::Channel* c : category_conversations(f.app, category)) {
    // Rows below the list's end are neither drawn nor hit; the next group stops there too.
    if (y >= col.bottom) break;
    // Only the row whose id matches the active swipe is offset; every other row gets 0.
    const double d = swipe && swipe->id == c->id ? swipe->offset : 0;
    paint_row(col, *c, y, h, d);
    y += h + 2;
    // Participants follow directly under their voice row and advance y by their own rows.
    if (c->kind == doc::ChannelKind::Voice) y = paint_participants(col, *c, y);
  }
  return y;
}

}  // namespace chat::app
