#pragma once
// The edit history of a message: its current text, then each earlier version from the newest to
// the oldest, in a panel at the message's edited line.

#include <string>
#include <vector>

#include <vesk_ui/text_renderer.hpp>

#include "app/draw/frame.hpp"
#include "doc/message_records.hpp"

namespace chat::app {

struct HistoryEntry {
  std::string label;  // "Now · 10:42", "Edited · 10:40"
  std::string text;
  bool operator==(const HistoryEntry&) const = default;
};

// The current text first, then the texts as they were before each edit, the latest edit first.
std::vector<HistoryEntry> history_entries(const doc::ChatMessage& message);

inline constexpr double kHistoryWidth = 380;
inline constexpr double kHistoryTextWidth = 352;

struct HistoryMeasure {
  std::vector<double> text_heights;  // of each entry's wrapped text
  double panel_height = 0;
};
HistoryMeasure measure_history_entries(vesk_ui::TextRenderer& text,
                                       const std::vector<HistoryEntry>& entries);

// While a history is open: a region over the whole window that closes it, then the panel, when
// its message still exists.
void paint_edit_history(Frame& f);

}  // namespace chat::app
