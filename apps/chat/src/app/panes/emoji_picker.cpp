/*
 * Shows a fixed set of emoji sections as grids in a floating panel placed at the emoji anchor.
 * emoji_cell maps an index to a cell of a grid kEmojiColumns wide. draw_emoji_grid paints one
 * section, pushes a choice region per cell and returns where the next section's title goes.
 * paint_emoji_picker chains the sections top to bottom in order. The panel's title reads "Add
 * reaction" while a target message is set and "Emoji" otherwise.
 */
#include "app/panes/emoji_picker.hpp"

#include "app/draw/draw_text.hpp"
#include "app/panes/floating_panel.hpp"

namespace chat::app {
namespace {

using namespace std::string_view_literals;

constexpr std::array kFrequent = {"👍"sv, "🎉"sv, "❤️"sv, "😂"sv, "🚀"sv, "👀"sv};
constexpr std::array kSmileys = {"😀"sv, "😄"sv, "😁"sv,    "😂"sv, "🙂"sv, "😉"sv,
                                 "😍"sv, "😎"sv, "🤔"sv, "😇"sv, "🥳"sv, "😴"sv};
constexpr std::array kGestures = {"👍"sv,    "👎"sv, "👏"sv,      "🙌"sv,    "🙏"sv, "💪"sv,
                                  "🤝"sv, "👋"sv, "✌️"sv, "🤙"sv, "👀"sv, "🫶"sv};
constexpr std::array kSymbols = {"❤️"sv, "🔥"sv, "⭐"sv, "✨"sv, "🎉"sv, "🚀"sv,
                                 "💯"sv,      "✅"sv, "❌"sv, "⚡"sv, "💡"sv, "📌"sv};
constexpr std::array kObjects = {"☕"sv, "🍕"sv, "🎧"sv, "📷"sv,      "🖥️"sv, "📝"sv,
                                 "🐛"sv, "🌈"sv, "🌙"sv, "☀️"sv, "🎈"sv,       "🧩"sv};

// The sections are spans over the arrays above, which have static storage, so the spans stay valid
// for the program's life.
constexpr std::array<EmojiSection, 5> kSections = {{{"Frequent", kFrequent},
                                                    {"Smileys", kSmileys},
                                                    {"Gestures", kGestures},
                                                    {"Symbols", kSymbols},
                                                    {"Objects", kObjects}}};

// Ceiling division by the column count: 12 emoji make 2 rows, 6 make 1, 0 make 0.
std::size_t row_count(std::size_t emoji) {
  return (emoji + kEmojiColumns - 1) / kEmojiColumns;
}

}  // namespace

std::span<const EmojiSection> emoji_sections() {
  return kSections;
}

Rect emoji_picker_rect(Point anchor, const Rect& bounds) {
  return place_panel(anchor, kEmojiPickerWidth, kEmojiPickerHeight, bounds);
}

// Cells fill row by row. With 7 columns, index 8 is column 1 of row 1. Each cell is kEmojiCell
// less 4, leaving a 4 gap on its right and bottom.
Rect emoji_cell(double left, double top, std::size_t index) {
  const double x = left + static_cast<double>(index % kEmojiColumns) * kEmojiCell;
  const double y = top + static_cast<double>(index / kEmojiColumns) * kEmojiCell;
  return {x, y, x + kEmojiCell - 4, y + kEmojiCell - 4};
}

// The returned y is the grid's top plus its rows times kEmojiCell plus 6. A 12-emoji section
// returns top + 2*kEmojiCell + 6.
double draw_emoji_grid(Frame& f, std::span<const std::string_view> emoji, double left, double top) {
  for (std::size_t i = 0; i < emoji.size(); ++i) {
    const Rect cell = emoji_cell(left, top, i);
    const Point centre = cell.center();
    paint_text_centred(f.scene, f.text, f.ctx.transform, emoji[i], f.theme.text_primary, 19,
                       centre.x, centre.y);
    push_hit_region(f.hits, cell, hit::EmojiChoice{std::string(emoji[i])});
  }
  return top + static_cast<double>(row_count(emoji.size())) * kEmojiCell + 6;
}

void paint_emoji_picker(Frame& f) {
  if (!f.app.emoji_picker_open) return;
  // The dismiss region covers the whole window and precedes the panel and cell regions.
  push_hit_region(f.hits, f.bounds, hit::Dismiss{});
  const Rect panel = emoji_picker_rect(f.app.emoji_anchor, f.bounds);
  const PanelFrame frame(f.scene, f.ctx.transform, f.theme, panel);
  const vesk_ui::Affine& t = f.ctx.transform;
  const double x = panel.x0, y = panel.y0;
  draw_text(f.scene, f.text, t, f.app.emoji_target ? "Add reaction" : "Emoji", f.theme.text_primary,
            13, x + 14, y + 12);
  const std::span<const EmojiSection> sections = emoji_sections();
  // The first section's title sits at 36 and its grid at 52. Each later title goes where the
  // previous grid ended, with its grid 16 below.
  draw_text(f.scene, f.text, t, sections.front().title, f.theme.text_muted, 10.5, x + 14, y + 36);
  double next = draw_emoji_grid(f, sections.front().emoji, x + 12, y + 52);
  for (const EmojiSection& section : sections.subspan(1)) {
    draw_text(f.scene, f.text, t, section.title, f.theme.text_muted, 10.5, x + 14, next);
    next = draw_emoji_grid(f, section.emoji, x + 12, next + 16);
  }
}

}  // namespace chat::app
