// Long texts are laid out in runs of lines and laid out again around each edit. Whatever was
// reused, the lines, the caret positions and the hits must be those of one shaping of the
// whole text; and an edit must reshape only a few lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vesk_ui/scene.hpp"
#include "vesk_ui/text_input.hpp"
#include "vesk_ui/text_renderer.hpp"

namespace vesk_ui {
namespace {

// Prose with paragraphs, a long word, accents, emoji and a joined emoji cluster.
std::string long_text(std::size_t size, std::mt19937& random) {
  const std::vector<std::string> words = {
      "deploy",  "the",    "build", "passed",      "review",
      "later",   "thanks", "ship",  "it",          "today",
      "café",    "naïve",  "🙂",  "👩‍💻", "agenda",
      "meeting", "notes,", "ok.",   "Grüße",       "Supercalifragilisticexpialidocious"};
  std::string text;
  while (text.size() < size) {
    text += words[random() % words.size()];
    text += random() % 23 == 0 ? "\n" : " ";
  }
  return text;
}

// The same text in one shaping, as the reference.
std::shared_ptr<const TextLayout> one_shaping(const TextLayout& like, const std::string& text) {
  PangoLayoutPtr layout = like.copy_settings();
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return std::make_shared<const TextLayout>(std::move(layout), text);
}

void expect_same_layout(const TextLayout& runs, const TextLayout& whole) {
  ASSERT_EQ(runs.text(), whole.text());
  ASSERT_EQ(runs.line_count(), whole.line_count());
  for (int l = 0; l < whole.line_count(); ++l) {
    const LineMetrics& a = runs.lines()[l];
    const LineMetrics& b = whole.lines()[l];
    ASSERT_EQ(a.start_index, b.start_index) << "line " << l;
    ASSERT_EQ(a.length, b.length) << "line " << l;
    ASSERT_NEAR(a.top, b.top, 0.01) << "line " << l;
    ASSERT_NEAR(a.baseline, b.baseline, 0.01) << "line " << l;
  }
  EXPECT_NEAR(runs.height(), whole.height(), 0.01);
  EXPECT_NEAR(runs.width(), whole.width(), 0.5);
  // Caret stops, caret rectangles and hits, at a spread of offsets.
  const std::size_t size = whole.text().size();
  for (std::size_t at = 0; at <= size; at += 1 + size / 97) {
    const std::size_t stop = whole.next_cursor(at);
    ASSERT_EQ(runs.next_cursor(at), stop) << at;
    ASSERT_EQ(runs.prev_cursor(stop), whole.prev_cursor(stop)) << stop;
    ASSERT_EQ(runs.line_of(stop), whole.line_of(stop)) << stop;
    const Rect a = runs.cursor_rect(stop);
    const Rect b = whole.cursor_rect(stop);
    ASSERT_NEAR(a.x0, b.x0, 0.01) << stop;
    ASSERT_NEAR(a.y0, b.y0, 0.01) << stop;
    ASSERT_EQ(runs.index_at(b.x0 + 0.5, b.y0 + b.height() / 2),
              whole.index_at(b.x0 + 0.5, b.y0 + b.height() / 2))
        << stop;
  }
  EXPECT_EQ(runs.unknown_glyphs(), whole.unknown_glyphs());
}

TEST(LongText, EveryEditIsLaidOutAsOneShapingWouldLayItOut) {
  std::mt19937 random(20251211);
  TextRenderer renderer;
  std::string text = long_text(24 << 10, random);
  auto layout = renderer.shape(text, 15, 0, 320.0);
  expect_same_layout(*layout, *one_shaping(*layout, text));

  struct Edit {
    const char* label;
    std::size_t at;
    std::size_t erase;
    std::string insert;
  };
  for (int round = 0; round < 40; ++round) {
    const std::size_t at = random() % (text.size() + 1);
    const std::size_t room = text.size() - at;
    const Edit edits[] = {
        {"a letter typed", at, 0, "x"},
        {"a blank typed", at, 0, " "},
        {"a letter deleted", at, std::min<std::size_t>(1, room), ""},
        {"a line feed typed", at, 0, "\n"},
        {"a stretch deleted", at, std::min<std::size_t>(300, room), ""},
        {"a paragraph pasted", at, 0, long_text(500, random)},
        {"a long word typed", at, 0, "Pneumonoultramicroscopicsilicovolcanoconiosis"},
    };
    const Edit& edit = edits[round % std::size(edits)];
    SCOPED_TRACE(std::string(edit.label) + " at " + std::to_string(at));
    // Whole characters only.
    std::size_t from = edit.at, to = edit.at + edit.erase;
    while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
    while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
    text.replace(from, to - from, edit.insert);
    layout = renderer.shape(text, 15, 0, 320.0);
    expect_same_layout(*layout, *one_shaping(*layout, text));
    if (edit.insert.size() + edit.erase <= 1) {
      EXPECT_LE(layout->lines_shaped_here(), 6) << "an edit of one character reshapes its lines";
    }
  }
}

TEST(LongText, LongMessagesStayCachedAndAnEditedDraftReplacesItsOldSelf) {
  std::mt19937 random(11);
  TextRenderer renderer;
  std::vector<std::string> messages;
  std::vector<std::shared_ptr<const TextLayout>> shaped;
  for (int i = 0; i < 12; ++i) {
    messages.push_back(long_text(3000, random));
    shaped.push_back(renderer.shape(messages.back(), 15, 0, 400.0));
  }
  // The next frame finds every one of them: none was lost to the others.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(renderer.shape(messages[i], 15, 0, 400.0), shaped[i]);

  const std::size_t cached = renderer.cache_size();
  std::string draft = long_text(5000, random);
  renderer.shape(draft, 15, 0, 400.0);
  const std::string typed = "call the team at three ";
  std::size_t caret = draft.size() / 2;
  for (int key = 0; key < 50; ++key) {
    draft.insert(caret++, 1, typed[key % typed.size()]);
    auto layout = renderer.shape(draft, 15, 0, 400.0);
    // A word pushed to the next line may push others on: a few lines, not the draft's 100.
    EXPECT_LE(layout->lines_shaped_here(), 12) << layout->line_count() << " lines in all";
  }
  EXPECT_EQ(renderer.cache_size(), cached + 1) << "one draft, not one per key";
  for (int i = 0; i < 12; ++i) EXPECT_EQ(renderer.shape(messages[i], 15, 0, 400.0), shaped[i]);
}

TEST(LongText, ALongDraftTakesKeysAndKeepsItsCaretInView) {
  std::mt19937 random(7);
  TextInput input = TextInput::local();
  input.set_multiline(true);
  input.apply_layout_external({0, 0, 700, 160});
  input.set_focused(true);
  input.set_text(long_text(256 << 10, random));
  TextRenderer renderer;
  Scene scene{700, 160};
  Theme theme = Theme::dark();
  MemoryClipboard clipboard;
  ToolkitCtx ctx{clipboard, {}};
  DrawCtx draw{Affine::identity(), 1.0, {}};
  input.draw(scene, renderer, theme, draw);  // the first layout shapes it all
  for (std::size_t at : {input.text().size(), input.text().size() / 2, std::size_t{10}}) {
    input.set_text_with_cursor(std::string(input.text()), at);
    input.handle_event(TextEvent{"k"}, {}, 1.0, ctx);
    input.handle_event(KeyEvent{NamedKey::ArrowDown}, {}, 1.0, ctx);  // needs the new lines
    input.draw(scene, renderer, theme, draw);
    ASSERT_TRUE(input.caret_rect());
    EXPECT_GE(input.caret_rect()->y0, 0);
    EXPECT_LE(input.caret_rect()->y1, 160) << "the caret is scrolled into view";
  }
}

}  // namespace
}  // namespace vesk_ui
