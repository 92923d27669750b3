/*
 * Lays out and paints the command box. layout_for derives the box, field, hit and action columns
 * and status line from the window bounds, and draw stores the result in layout_ before painting,
 * so hit_row_rect and action_row_rect, which press uses for hit testing, see the geometry of the
 * last frame. The box is centred and at most kMaxWidth wide, with hits on the left and actions on
 * the right. Hits scroll through first_hit, while action rows that do not fit the column are not
 * drawn.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_ui/command_surface.hpp"
#include "vesk_ui/surface.hpp"

namespace vesk_ui {
namespace {

constexpr double kMaxWidth = 760;
constexpr double kTop = 72;
constexpr double kMargin = 16;
constexpr double kPadding = 12;
constexpr double kInputHeight = 44;
constexpr double kHitRowHeight = 48;
constexpr double kActionRowHeight = 32;
constexpr double kStatusHeight = 30;
constexpr double kCornerRadius = 14;
constexpr double kRowRadius = 8;
// The share of the lists' width that the hits take; the actions have the rest.
constexpr double kHitsShare = 0.6;

void label(Scene& scene, TextRenderer& text, const Affine& t, std::string_view s, double size,
           int weight, const Rect& clip, double x, double y_center, Color color) {
  // Shaped at the given size and weight, then centred vertically on y_center.
  auto shaped = text.shape(s, size, weight);
  // Long titles are cut at the row's edge rather than spilling into the next column.
  scene.push_layer(t, clip);
  text.draw(scene, t, *shaped, {x, y_center - shaped->height() / 2}, color);
  scene.pop_layer();
}

// An action that asks for a text first says so.
std::string shown_label(const vesk_actions::ActionSpec& spec) {
  return std::holds_alternative<vesk_actions::TextPrompt>(spec.invocation) ? spec.label + "…"
                                                                           : spec.label;
}

}  // namespace

CommandSurface::Layout CommandSurface::layout_for(const Rect& bounds) const {
  Layout l;
  // first_hit is scroll state set by select_hit, so it is carried over rather than computed.
  l.first_hit = layout_.first_hit;
  const double width = std::max(0.0, std::min(kMaxWidth, bounds.width() - 2 * kMargin));
  const double x0 = bounds.x0 + (bounds.width() - width) / 2;
  // The gap above the box is a tenth of the height, capped at kTop.
  const double y0 = bounds.y0 + std::min(kTop, std::max(0.0, bounds.height() / 10));
  // The lists take the room their rows need, between four hit rows and all visible ones.
  const std::size_t hit_rows = std::clamp<std::size_t>(hits_.size(), 4, kVisibleHits);
  const double lists = std::min(static_cast<double>(kVisibleHits) * kHitRowHeight,
                                std::max(static_cast<double>(hit_rows) * kHitRowHeight,
                                         static_cast<double>(actions_.size()) * kActionRowHeight));
  const double height = kPadding + kInputHeight + kPadding + lists + kStatusHeight + kPadding / 2;
  // Only the box is cut at the bottom of the bounds; the rects inside keep their full height.
  l.box = {x0, y0, x0 + width, std::min(bounds.y1, y0 + height)};
  l.input = {x0 + kPadding, y0 + kPadding, x0 + width - kPadding, y0 + kPadding + kInputHeight};
  const double top = l.input.y1 + kPadding;
  // A 760-wide box has a 736-wide field, which splits 441.6 from its left edge, with kPadding
  // between the columns.
  const double split = l.input.x0 + (l.input.width() * kHitsShare);
  l.hits = {l.input.x0, top, split - kPadding / 2, top + lists};
  l.actions = {split + kPadding / 2, top, l.input.x1, top + lists};
  l.status = {l.input.x0, l.hits.y1, l.input.x1, l.hits.y1 + kStatusHeight};
  return l;
}

std::optional<Rect> CommandSurface::hit_row_rect(std::size_t hit) const {
  // Rows outside the scrolled window have no rect, so press cannot hit them.
  if (!open_ || hit >= hits_.size() || hit < layout_.first_hit ||
      hit >= layout_.first_hit + kVisibleHits) {
    return std::nullopt;
  }
  const double y = layout_.hits.y0 + static_cast<double>(hit - layout_.first_hit) * kHitRowHeight;
  return Rect{layout_.hits.x0, y, layout_.hits.x1, y + kHitRowHeight};
}

std::optional<Rect> CommandSurface::action_row_rect(std::size_t action) const {
  const double y = layout_.actions.y0 + static_cast<double>(action) * kActionRowHeight;
  // Actions do not scroll: a row that would pass the column's bottom has no rect, and draw stops
  // at the first such row.
  if (!open_ || action >= actions_.size() || y + kActionRowHeight > layout_.actions.y1) {
    return std::nullopt;
  }
  return Rect{layout_.actions.x0, y, layout_.actions.x1, y + kActionRowHeight};
}

void CommandSurface::draw(Scene& scene, const Rect& bounds, TextRenderer& text, const Theme& theme,
                          DrawCtx& ctx) {
  if (!open_) return;
  const Affine& t = ctx.transform;
  layout_ = layout_for(bounds);
  const Layout& l = layout_;
  // Everything is clipped to the bounds, under the theme's scrim at 55% alpha.
  scene.push_layer(t, bounds);
  scene.fill(t, Path::rect(bounds), theme.scrim.multiply_alpha(0.55f));
  surface::shadow(scene, t, l.box, kCornerRadius);
  surface::card(scene, t, l.box, kCornerRadius, theme.popover_bg);

  scene.fill(t, Path::rounded_rect(l.input, 10), theme.field_bg);
  scene.stroke(t, Path::rounded_rect(l.input, 10), Stroke{1.5}, theme.focus_border);
  double text_x0 = l.input.x0 + 12;
  // During a prompt its label is drawn before the answer, and the field's text starts 8 units
  // after it.
  if (std::optional<std::string> asked = prompt_label()) {
    auto shaped = text.shape(*asked + ":", 14, 2);
    text.draw(scene, t, *shaped, {text_x0, l.input.center().y - shaped->height() / 2},
              theme.accent_text);
    text_x0 += shaped->width() + 8;
  }
  const double line = text.line_height(input_.text_size());
  // The field gets one line's height plus 2 above and below, centred in the input rect.
  input_.apply_layout_external({text_x0, l.input.center().y - line / 2 - 2, l.input.x1 - 12,
                                l.input.center().y + line / 2 + 2});
  input_.draw(scene, text, theme, ctx);

  for (std::size_t i = l.first_hit; i < hits_.size() && i < l.first_hit + kVisibleHits; ++i) {
    const Rect row = *hit_row_rect(i);
    const SearchEntry& entry = hits_[i].entry;
    if (selected_hit_ == i) {
      // The selected hit uses the accent while hits have focus and a neutral lift otherwise, so it
      // stays visible while actions are focused.
      const Color fill = focus_ == Focus::Hits ? theme.accent.with_alpha(0.22f)
                                               : Colors::lift(0.45f, theme.tokens);
      scene.fill(t, Path::rounded_rect(row, kRowRadius), fill);
    }
    const auto group = text.shape(entry.group, 11, 0);
    // The group is right-aligned, and the title is clipped 8 units before it so the two do not
    // overlap.
    const double group_x = row.x1 - 10 - group->width();
    text.draw(scene, t, *group, {group_x, row.y0 + 8}, theme.text_muted);
    const Rect clip{row.x0, row.y0, group_x - 8, row.y1};
    label(scene, text, t, entry.title, 14, 2, clip, row.x0 + 10, row.y0 + 16, theme.text_primary);
    label(scene, text, t, entry.subtitle, 12, 0, {row.x0, row.y0, row.x1 - 10, row.y1}, row.x0 + 10,
          row.y0 + 34, theme.text_muted);
  }

  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const std::optional<Rect> row = action_row_rect(i);
    if (!row) break;
    const vesk_actions::ActionSpec& spec = actions_[i];
    if (selected_action_ == i) {
      // Destructive actions use the danger color for both their tint and their text.
      const Color tint = spec.is_destructive ? theme.danger : theme.accent;
      const Color fill =
          focus_ == Focus::Actions ? tint.with_alpha(0.22f) : Colors::lift(0.45f, theme.tokens);
      scene.fill(t, Path::rounded_rect(*row, kRowRadius), fill);
    }
    label(scene, text, t, shown_label(spec), 13.5, 0, *row, row->x0 + 10, row->center().y,
          spec.is_destructive ? theme.danger : theme.text_primary);
  }

  // The status line turns to the danger color while a confirmation is armed.
  label(scene, text, t, status_, 12, 0, l.status, l.status.x0 + 2, l.status.center().y,
        armed_ ? theme.danger : theme.text_muted);
  scene.pop_layer();
}

}  // namespace vesk_ui
