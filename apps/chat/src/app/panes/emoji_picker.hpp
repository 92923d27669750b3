#pragma once
// The emoji picker: five sections of emoji in a grid of seven columns. It adds a reaction to a
// message, or, without a target message, puts the emoji into the composer in use.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "app/draw/frame.hpp"

namespace chat::app {

struct EmojiSection {
  std::string_view title;
  std::span<const std::string_view> emoji;
};

// Frequent, Smileys, Gestures, Symbols, Objects, in the order they are shown.
std::span<const EmojiSection> emoji_sections();

inline constexpr double kEmojiPickerWidth = 320;
inline constexpr double kEmojiPickerHeight = 4324.0 / 7;
inline constexpr std::size_t kEmojiColumns = 7;
inline constexpr double kEmojiCell = 296.0 / kEmojiColumns;

// The picker's panel for an anchor, kept inside the window.
Rect emoji_picker_rect(Point anchor, const Rect& bounds);

// The cell of emoji `index` of a grid whose top-left is (left, top).
Rect emoji_cell(double left, double top, std::size_t index);

// Paints the emoji in cells from (left, top), each a region choosing it; returns where what
// follows the grid starts.
double draw_emoji_grid(Frame& f, std::span<const std::string_view> emoji, double left, double top);

// While the picker is open: a region over the whole window that closes it, then the panel.
void paint_emoji_picker(Frame& f);

}  // namespace chat::app
