/*
 * Measures the call control bar's labels and metrics and caches them in a CallDock.
 * refresh_call_dock builds a key from the fonts, the bit pattern of the scale and the catalog
 * revision. It measures again only when that key changed, and raises redraw_requested only when
 * the new measurements differ from the stored ones.
 */
#include "app/draw/call_dock.hpp"

#include <algorithm>
#include <bit>

namespace chat::app {

std::optional<double> CallDock::width_of(std::string_view label) const {
  for (const CallControlItem& item : items)
    if (item.label == label) return item.width;
  return std::nullopt;
}

std::vector<CallControlItem> measure_call_control_labels(vesk_ui::TextRenderer& text,
                                                         const vesk_ui::Theme& theme,
                                                         const vesk_ui::EmbeddedCatalog& catalog) {
  std::vector<CallControlItem> items;
  for (std::string_view key : kCallControlKeys) {
    std::string label = catalog.t(key);
    const double width = text.measure(label, 13).width + 2 * theme.padding;
    items.push_back({std::string(key), std::move(label), width});
  }
  return items;
}

render_call::CallDockMetrics measure_call_dock_metrics(vesk_ui::TextRenderer& text,
                                                       const vesk_ui::Theme& theme) {
  // The control height never drops below 32, even when a 13 px line plus two spacings is shorter.
  return {
      .control_height = std::max(text.line_height(13) + 2 * theme.spacing, 32.0),
      .gap = theme.spacing,
      .padding = theme.padding,
      .first_inset = theme.stage_inset,
      .title_line = text.line_height(20, 3),
      .subtitle_line = text.line_height(12),
      .top_inset = theme.stage_inset,
      .small_gap = theme.spacing_small,
      .second_gap = theme.spacing,
  };
}

void refresh_call_dock(CallDock& dock, vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                       const vesk_ui::EmbeddedCatalog& catalog, bool& redraw_requested) {
  // Comparing the scale's bit pattern means any change to the float, however small, makes a new
  // key.
  CallDockKey key{1, text.options().families, std::bit_cast<std::uint32_t>(theme.theme_scale),
                  catalog.revision()};
  if (dock.key == key) return;
  // The key is stored before measuring, so an unchanged key skips the work on the next frame even
  // when this measurement changes nothing.
  dock.key = std::move(key);
  std::vector<CallControlItem> items = measure_call_control_labels(text, theme, catalog);
  render_call::CallDockMetrics metrics = measure_call_dock_metrics(text, theme);
  // Equal measurements under a new key keep the stored values and request no redraw.
  if (items == dock.items && metrics == dock.metrics) return;
  dock.items = std::move(items);
  dock.metrics = metrics;
  redraw_requested = true;
}

}  // namespace chat::app
