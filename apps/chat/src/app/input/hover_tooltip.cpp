/*
 * Works out the hover tooltip from the frame's hit regions. The topmost region under the point
 * whose target is one of a fixed set of buttons gives that button's semantic label. Failing that,
 * a point inside the header but over no actionable region gives the conversation's title line.
 */
#include "app/input/hover_tooltip.hpp"

#include <string_view>
#include <variant>

#include "actions/text_trim.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/draw/window_layout.hpp"
#include "app/shell/semantic_elements.hpp"

namespace chat::app {
namespace {

// The buttons that explain themselves on hover, with their accessible labels.
std::optional<std::string> tooltip_label(const ChatApp& app, const HitTarget& target) {
  const bool has_tooltip = std::holds_alternative<hit::Inbox>(target) ||
                           std::holds_alternative<hit::CurrentContext>(target) ||
                           std::holds_alternative<hit::AddReaction>(target) ||
                           std::holds_alternative<hit::Send>(target) ||
                           std::holds_alternative<hit::ComposerEmoji>(target) ||
                           std::holds_alternative<hit::Attach>(target) ||
                           std::holds_alternative<hit::ToggleLeftFlap>(target) ||
                           std::holds_alternative<hit::ToggleRightFlap>(target);
  if (!has_tooltip) return std::nullopt;
  // Labels come from semantic_label, so a tooltip says what assistive technology is told.
  return semantic_label(app, target);
}

std::optional<std::string> header_tooltip(const ChatApp& app) {
  const doc::Channel* channel = find_channel(app, app.view.current_conversation);
  if (channel == nullptr) return std::nullopt;
  // A voice conversation gets a speaker sign before its name, any other a "#". For example, name
  // general and topic "  news " give "#general — news".
  std::string text = channel->kind == doc::ChannelKind::Voice ? "🔊" : "#";
  text += channel->name;
  const std::string_view topic = actions::trim_white_space(channel->topic);
  if (!topic.empty()) {
    text += " — ";
    text += topic;
  }
  return text;
}

}  // namespace

std::optional<std::string> hover_tooltip_text(const ChatApp& app, vesk_ui::Point point) {
  const std::vector<HitRegion>& regions = app.hit_regions;
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    if (!it->contains(point.x, point.y)) continue;
    if (std::optional<std::string> label = tooltip_label(app, it->target)) return label;
  }
  HitCursor cursor(regions);
  // Any non-Dismiss region under the point, such as a header button without a tooltip, suppresses
  // the header text.
  if (hit_test_regions(cursor, point)) return std::nullopt;
  if (header_rect(app).contains(point)) return header_tooltip(app);
  return std::nullopt;
}

}  // namespace chat::app
