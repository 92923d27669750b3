/*
 * Shows a message's edit history in a floating panel. history_entries lists the current text and
 * then the replaced texts, newest first. measure_history_entries wraps each text at
 * kHistoryTextWidth to get its height and the panel height. paint_edit_history places the panel at
 * the history anchor and lays the entries out with those same heights. Measuring and painting must
 * keep the same text size and width, or the wrapped texts would not fit the panel's height.
 */
#include "app/panes/edit_history.hpp"

#include <vesk_ui/surface.hpp>

#include "app/chat_view.hpp"
#include "app/draw/draw_text.hpp"
#include "app/draw/time_labels.hpp"
#include "app/panes/floating_panel.hpp"

namespace chat::app {
namespace {

// Used both to measure and to paint entry texts, so the measured heights match the drawn ones.
constexpr double kEntryTextSize = 13;

}  // namespace

// Older versions are stored oldest first and read here in reverse. History [A at 10:40, B at
// 10:41] with current text C gives C ("Now"), B, A.
std::vector<HistoryEntry> history_entries(const doc::ChatMessage& message) {
  std::vector<HistoryEntry> entries;
  entries.reserve(message.history.size() + 1);
  entries.push_back({"Now · " + time_label(message.ts), message.text});
  // Stored oldest first; each record is the text an edit replaced, at that edit's time.
  for (auto it = message.history.rbegin(); it != message.history.rend(); ++it) {
    entries.push_back({"Edited · " + time_label(it->ts), it->text});
  }
  return entries;
}

// The panel starts at 44 and grows by each wrapped height plus 36. One entry 20 tall gives a panel
// height of 100.
HistoryMeasure measure_history_entries(vesk_ui::TextRenderer& text,
                                       const std::vector<HistoryEntry>& entries) {
  HistoryMeasure measure;
  measure.panel_height = 44;
  measure.text_heights.reserve(entries.size());
  for (const HistoryEntry& entry : entries) {
    const double h = text.measure(entry.text, kEntryTextSize, 0, kHistoryTextWidth).height;
    measure.text_heights.push_back(h);
    measure.panel_height += h + 22 + 14;
  }
  return measure;
}

void paint_edit_history(Frame& f) {
  if (!f.app.history_target) return;
  // The dismiss region is pushed before the lookup, so a history whose message has gone still
  // leaves a click-to-close region.
  push_hit_region(f.hits, f.bounds, hit::Dismiss{});
  const doc::ChatMessage* message = find_message(f.app, *f.app.history_target);
  if (message == nullptr) return;
  const std::vector<HistoryEntry> entries = history_entries(*message);
  const HistoryMeasure measure = measure_history_entries(f.text, entries);
  const Rect panel =
      place_panel(f.app.history_anchor, kHistoryWidth, measure.panel_height, f.bounds);
  const PanelFrame frame(f.scene, f.ctx.transform, f.theme, panel);
  const vesk_ui::Affine& t = f.ctx.transform;
  const vesk_ui::Theme& theme = f.theme;
  const double x = panel.x0;
  draw_text(f.scene, f.text, t, "Edit history", theme.text_primary, 13, x + 14, panel.y0 + 12);
  double e = panel.y0 + 38;
  // Each entry puts its label at e and its text 18 below. The next label starts 14 below the
  // text's measured bottom.
  for (std::size_t j = 0; j < entries.size(); ++j) {
    // Only the first entry, the current text, is drawn in the accent and primary colours.
    const bool current = j == 0;
    draw_text(f.scene, f.text, t, entries[j].label, current ? theme.accent_text : theme.text_muted,
              11, x + 14, e);
    paint_text_weighted(f.scene, f.text, t, entries[j].text,
                        current ? theme.text_primary : theme.text_muted, kEntryTextSize, x + 14,
                        e + 18, 0, {kHistoryTextWidth});
    const double b = e + 18 + measure.text_heights[j] + 8;
    // Separators go only between entries, never after the last.
    if (j + 1 < entries.size()) {
      vesk_ui::surface::separator(f.scene, t, panel.x0, panel.x1, b, theme.padding,
                                  theme.popover_bg);
    }
    e = b + 6;
  }
}

}  // namespace chat::app
