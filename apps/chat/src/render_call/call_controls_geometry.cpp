/*
 * Lays out the call controls: the floating dock's button rows, the side panel's button strip, and
 * the text of the participant line. call_controls_layout breaks button widths greedily into rows
 * no wider than the bounds allow. It centres each row and the bar above the bottom edge, and
 * returns one rectangle per width, in input order. call_control_width supplies an estimate when no
 * width was measured.
 */
#include "render_call/call_controls_geometry.hpp"

#include <algorithm>
#include <cstdint>

namespace chat::render_call {
namespace {

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx); "é", stored as two bytes,
// counts as one.
std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The row's buttons from `first` to before `end`: summed widths with gaps between.
double row_width(std::span<const double> widths, std::size_t first, std::size_t end, double gap) {
  double w = 0;
  for (std::size_t i = first; i < end; ++i) w += widths[i];
  // Callers always pass end greater than first, so end - first - 1 does not wrap; a single button
  // 50 wide gives 50.
  return w + gap * static_cast<double>(end - first - 1);
}

}  // namespace

double call_control_width(std::string_view label, std::optional<double> measured) {
  if (measured) return *measured;
  // The estimate is 8 per code point plus 26; "Mute" gives 8 * 4 + 26 = 58.
  return 8.0 * static_cast<double>(utf8_length(label)) + 26;
}

CallControlsLayout call_controls_layout(const Rect& bounds, const CallDockMetrics& m,
                                        std::span<const double> widths) {
  CallControlsLayout out;
  if (widths.empty()) return out;
  // The limit never drops below 120, however narrow the bounds.
  double limit = std::max(bounds.width() - 2 * m.first_inset, 120.0);
  // Each row as [first, end) indices into widths.
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  std::size_t first = 0;
  for (std::size_t i = 1; i <= widths.size(); ++i) {
    // Row [first, i) closes when adding button i would pass the limit. With widths 60, 60, 60, gap
    // 8 and limit 150: 0..2 is 128, which fits, while 0..3 is 196, so the rows are {0,1} and {2}.
    // A button wider than the limit gets a row of its own.
    if (i == widths.size() || row_width(widths, first, i + 1, m.gap) > limit) {
      rows.emplace_back(first, i);
      first = i;
    }
  }
  double widest = 0;
  for (auto [a, b] : rows) widest = std::max(widest, row_width(widths, a, b, m.gap));
  double count = static_cast<double>(rows.size());
  double height = count * m.control_height + (count - 1) * m.gap + 2 * m.padding;
  double width = widest + 2 * m.padding;
  double centre = (bounds.x0 + bounds.x1) / 2;
  // The bar's bottom sits 18 above the bottom of the bounds.
  double bottom = bounds.y1 - 18;
  out.bar = {centre - width / 2, bottom - height, centre + width / 2, bottom};
  out.rows = rows.size();
  out.buttons.reserve(widths.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto [a, b] = rows[r];
    double x = centre - row_width(widths, a, b, m.gap) / 2;
    // Rows stack downwards from the bar's top, inside its padding, one control height plus gap
    // apart.
    double y = out.bar.y0 + m.padding + static_cast<double>(r) * (m.control_height + m.gap);
    for (std::size_t i = a; i < b; ++i) {
      out.buttons.push_back({x, y, x + widths[i], y + m.control_height});
      x += widths[i] + m.gap;
    }
  }
  return out;
}

std::vector<PanelButtonLayout> call_panel_buttons(const Rect& panel, bool muted, bool deafened,
                                                  double gap) {
  std::vector<PanelButtonLayout> buttons;
  buttons.push_back({PanelButton::Microphone,
                     muted ? "Unmute" : "Mute",
                     muted ? "🔇" : "🎤",
                     muted,
                     false,
                     false,
                     {}});
  buttons.push_back({PanelButton::Deafen,
                     deafened ? "Undeafen" : "Deafen",
                     deafened ? "🔕" : "🎧",
                     deafened,
                     false,
                     false,
                     {}});
  // Expand appears only on panels at least 300 wide, so a narrower panel has three buttons.
  if (panel.width() >= 300)
    buttons.push_back({PanelButton::Expand, "Expand", "⤢", false, false, false, {}});
  buttons.push_back({PanelButton::Leave, "Leave", "✕", false, true, false, {}});
  double k = static_cast<double>(buttons.size());
  // Buttons split the panel width minus a 12 margin on each side and the gaps, never falling below
  // 24. At 300 wide with gap 8: (300 - 24 - 24) / 4 = 63, which is at least 58, so labels show.
  double width = std::max((panel.width() - 24 - (k - 1) * gap) / k, 24.0);
  double y0 = panel.y1 - 34;
  double x = panel.x0 + 12;
  for (PanelButtonLayout& b : buttons) {
    b.rect = {x, y0, x + width, y0 + 28};
    b.shows_label = width >= 58;
    x += width + gap;
  }
  return buttons;
}

std::string participant_line_text(std::size_t tiles, bool participants_expanded,
                                  std::size_t cached_participants) {
  // From 13 tiles on, the arrow always shows collapsed, whatever participants_expanded says.
  std::string arrow = tiles < 13 && participants_expanded ? "▾" : "▸";
  // Fewer than 4 cached participants reads as peer-to-peer; 4 or more reads as host relay.
  std::string path = cached_participants < 4 ? "peer-to-peer" : "host relay";
  return arrow + " " + std::to_string(tiles) + " in call · " + path;
}

}  // namespace chat::render_call
