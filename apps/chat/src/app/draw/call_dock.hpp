#pragma once
// What the call keeps between frames for drawing: the expanded control bar's measured labels and
// metrics, remembered under the key they were measured with, and the docked panel's participant
// list opening and closing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vesk_ui/catalog.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>
#include <vesk_ui/transition.hpp>

#include "render_call/call_stage_geometry.hpp"

namespace chat::app {

// One label of the control bar: its catalog key, its text and its measured button width.
struct CallControlItem {
  std::string key;
  std::string label;
  double width = 0;
  bool operator==(const CallControlItem&) const = default;
};

// What the labels and metrics were measured under: the text renderer's fonts, the display scale
// (its bit pattern) and the catalog's revision. Anything else changing leaves them as they are.
struct CallDockKey {
  std::uint32_t version = 1;
  std::string fonts;
  std::uint32_t scale_bits = 0;
  std::uint64_t catalog_revision = 0;
  bool operator==(const CallDockKey&) const = default;
};

struct CallDock {
  std::optional<CallDockKey> key;  // none until first measured
  std::vector<CallControlItem> items;
  render_call::CallDockMetrics metrics{32, 8, 12, 24, 25, 15, 24, 4, 8};

  // The measured button width of a label, when the dock measured it.
  std::optional<double> width_of(std::string_view label) const;
};

// The catalog keys of the control bar's labels, in their measuring order.
inline constexpr std::string_view kCallControlKeys[] = {
    "chat-call-mute",         "chat-call-unmute",       "chat-call-deafen",
    "chat-call-undeafen",     "chat-call-audio-only",   "chat-call-share-screen",
    "chat-call-stop-sharing", "chat-call-collapse",     "chat-call-leave"};

// Each label at 13 px plus twice the theme's padding.
std::vector<CallControlItem> measure_call_control_labels(vesk_ui::TextRenderer& text,
                                                         const vesk_ui::Theme& theme,
                                                         const vesk_ui::EmbeddedCatalog& catalog);
render_call::CallDockMetrics measure_call_dock_metrics(vesk_ui::TextRenderer& text,
                                                       const vesk_ui::Theme& theme);

// Measures again only when the key changed; when what it measured differs from what was
// stored, stores it and asks for a redraw (the frame drawn meanwhile used the old values).
void refresh_call_dock(CallDock& dock, vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                       const vesk_ui::EmbeddedCatalog& catalog, bool& redraw_requested);

// The participant list of the docked panel opening and closing, as of this frame.
struct DockTransition {
  vesk_ui::Transition transition;  // open
  float progress = 1.0f;
  bool animating = false;
};

}  // namespace chat::app
