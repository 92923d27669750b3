// Editing tables: a starting text and caret, a sequence of events, and the text, caret and
// selection they must leave.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vesk_ui/text_edit_breaks.hpp"
#include "vesk_ui/text_edit_sanitize.hpp"
#include "vesk_ui/text_input.hpp"

namespace vesk_ui {
namespace {

using Range = std::pair<std::size_t, std::size_t>;

// One scripted input: the event to deliver and the modifier keys held while it arrives. The table
// test replays these in order.
struct Step {
  InputEvent event;
  Modifiers mods;
};

// Builds a step for a named key, with no modifiers unless some are given. `shift` and `ctrl` below
// only preset the modifiers.
Step key(NamedKey k, Modifiers mods = {}) {
  return {KeyEvent{k}, mods};
}
Step shift(NamedKey k) {
  return key(k, {.shift = true});
}
Step ctrl(NamedKey k) {
  return key(k, {.control = true});
}
// Builds a key event that carries a letter instead of a named key, with Control held. The cases
// use it for the shortcuts a (select all), c (copy), x (cut) and v (paste). A letter key with no
// modifiers types nothing; only text events insert text.
Step ctrl(const char* letter) {
  return {KeyEvent{std::string(letter)}, {.control = true}};
}
// Builds a text event with no modifiers. This is the only kind of step that inserts typed
// characters, and control characters inside it are dropped.
Step type(const char* text) {
  return {TextEvent{text}, {}};
}

// Emoji and marks used below, spelled out so the byte counts are visible.
const std::string kThumbsMedium = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // 👍 + skin tone, 8 bytes
const std::string kFamily =  // man ZWJ woman ZWJ girl, 18 bytes
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
// Back to back, `kFrance` and `kGermany` are 16 bytes. Backspace with the caret at 16 must remove
// only the last 8, leaving the caret at 8.
const std::string kFrance = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";   // regional indicators F R
const std::string kGermany = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // D E
const std::string kAcute = "\xCC\x81";                            // combining acute accent

// One table row: the starting state, the steps to replay, and the state they must leave. All
// offsets are byte offsets into the UTF-8 text.
struct EditCase {
  const char* name;
  std::string text;
  // The caret is given as a byte offset. It may fall inside a character cluster, in which case the
  // input moves it back to the cluster's start.
  std::size_t cursor;
  // Decides whether line feeds survive in the text and whether Shift+Enter inserts one.
  bool multiline;
  std::vector<Step> steps;
  std::string want_text;
  std::size_t want_cursor;
  // The selection as an ordered (from, to) byte range. It is nullopt when nothing is selected, and
  // that includes a selection that Shift+arrows shrank back onto its anchor.
  std::optional<Range> want_selection;
};

// gtest finds this overload by argument lookup and uses it to print a failing parameter. Printing
// only the name keeps raw emoji bytes out of the failure output.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture holds no state of its own. Each row comes from the `Values` list below and is named
// by its `name` field.
class EditTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTable, LeavesTextCaretAndSelection) {
  const EditCase& c = GetParam();
  TextInput input = TextInput::local();
  input.set_multiline(c.multiline);
  // The text and caret are placed first, so the caret can be snapped to a cluster boundary before
  // any event arrives.
  input.set_text_with_cursor(c.text, c.cursor);
  input.set_focused(true);
  // Each row gets a fresh, empty clipboard, so a paste in a row would insert nothing. `ctx` passes
  // this clipboard into every event.
  MemoryClipboard clipboard;
  ToolkitCtx ctx{clipboard, {}};
  // The `handle_event` result is ignored here; only the final text, caret and selection are
  // checked.
  for (const Step& step : c.steps) input.handle_event(step.event, step.mods, 1.0, ctx);
  EXPECT_EQ(input.text(), c.want_text);
  EXPECT_EQ(input.cursor(), c.want_cursor);
  // Rows written with `{}` expect nullopt, so a row that ends with a collapsed selection still
  // passes.
  EXPECT_EQ(input.selection(), c.want_selection);
}

// `kCafe` is 7 bytes: "caf" is 3, e plus the 2-byte accent is 3, and "!" is 1. From caret 7, the
// first Left goes to 6 and the second goes to 3, stepping over e and its accent together. Delete
// then removes those 3 bytes, leaving "caf!".
const std::string kCafe = "cafe" + kAcute + "!";  // c a f e ◌́ !  (7 bytes)

INSTANTIATE_TEST_SUITE_P(
    Editing, EditTable,
    ::testing::Values(
        EditCase{"TypingMultiByteText",
                 "",
                 0,
                 false,
                 {type("h"), type("\xC3\xA9"), type("llo "), type("\xE4\xB8\x96")},
                 "h\xC3\xA9llo \xE4\xB8\x96",
                 10,
                 {}},
        EditCase{"PrintableKeysDoNotTypeOnlyTextEventsDo",
                 "",
                 0,
                 false,
                 {{KeyEvent{std::string("a")}, {}}, type("a"), {KeyEvent{std::string("b")}, {}}},
                 "a",
                 1,
                 {}},
        EditCase{"ReleasedAndIgnoredKeysDoNothing",
                 "abc",
                 3,
                 false,
                 {{KeyEvent{NamedKey::Backspace, ElementState::Released}, {}},
                  {KeyEvent{NamedKey::Backspace, ElementState::Pressed, true}, {}}},
                 "abc",
                 3,
                 {}},
        EditCase{"ControlCharactersInTextEventsAreDropped",
                 "",
                 0,
                 true,
                 {type("a\x01"
                       "b\n\tc\x7f")},
                 "abc",
                 3,
                 {}},
        EditCase{"BackspaceDeletesAnEmojiWithItsSkinTone",
                 "a" + kThumbsMedium,
                 9,
                 false,
                 {key(NamedKey::Backspace)},
                 "a",
                 1,
                 {}},
        EditCase{"ArrowsStepOverAZwjFamilyAsOneCharacter",
                 "x" + kFamily + "y",
                 20,
                 false,
                 {key(NamedKey::ArrowLeft), key(NamedKey::ArrowLeft)},
                 "x" + kFamily + "y",
                 1,
                 {}},
        EditCase{"DeleteRemovesAWholeZwjFamily",
                 "x" + kFamily + "y",
                 1,
                 false,
                 {key(NamedKey::Delete)},
                 "xy",
                 1,
                 {}},
        EditCase{"BackspaceDeletesOneFlagOfTwo",
                 kFrance + kGermany,
                 16,
                 false,
                 {key(NamedKey::Backspace)},
                 kFrance,
                 8,
                 {}},
        EditCase{"ALetterAndItsCombiningMarkMoveAndDeleteTogether",
                 kCafe,
                 7,
                 false,
                 {key(NamedKey::ArrowLeft), key(NamedKey::ArrowLeft), key(NamedKey::Delete)},
                 "caf!",
                 3,
                 {}},
        EditCase{"ACaretInsideAClusterIsMovedBackToItsStart",
                 kCafe,
                 4,  // between the e and its accent
                 false,
                 {type("X")},
                 "cafX" + std::string("e") + kAcute + "!",
                 4,
                 {}},
        EditCase{"TypingBeforeACombiningMarkLeavesTheCaretAfterTheNewCluster",
                 kAcute + "x",
                 0,
                 false,
                 {type("e")},
                 "e" + kAcute + "x",
                 3,
                 {}},
        EditCase{"ShiftArrowsSelectAndTypingReplacesTheSelection",
                 "abcd",
                 4,
                 false,
                 {shift(NamedKey::ArrowLeft), shift(NamedKey::ArrowLeft), type("X")},
                 "abX",
                 3,
                 {}},
        EditCase{"ShiftArrowsBackToTheAnchorSelectNothing",
                 "abcd",
                 2,
                 false,
                 {shift(NamedKey::ArrowLeft), shift(NamedKey::ArrowRight)},
                 "abcd",
                 2,
                 {}},
        EditCase{"ArrowsCollapseASelectionToItsEdges",
                 "abcdef",
                 1,
                 false,
                 {shift(NamedKey::ArrowRight), shift(NamedKey::ArrowRight),
                  shift(NamedKey::ArrowRight), key(NamedKey::ArrowLeft)},
                 "abcdef",
                 1,
                 {}},
        EditCase{"ShiftSelectionOverEmojiCoversWholeClusters",
                 kThumbsMedium + kFamily,
                 0,
                 false,
                 {shift(NamedKey::ArrowRight), shift(NamedKey::ArrowRight)},
                 kThumbsMedium + kFamily,
                 26,
                 Range{0, 26}},
        EditCase{"CtrlArrowsMoveByWords",
                 "hello brave  new-world",
                 22,
                 false,
                 {ctrl(NamedKey::ArrowLeft), ctrl(NamedKey::ArrowLeft), ctrl(NamedKey::ArrowLeft)},
                 "hello brave  new-world",
                 6,
                 {}},
        EditCase{"CtrlRightStopsAtTheEndOfTheNextWord",
                 "hello brave  new-world",
                 5,
                 false,
                 {ctrl(NamedKey::ArrowRight), ctrl(NamedKey::ArrowRight)},
                 "hello brave  new-world",
                 16,
                 {}},
        EditCase{"CtrlShiftLeftSelectsACyrillicWord",
                 "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
                 19,
                 false,
                 {key(NamedKey::ArrowLeft, {.shift = true, .control = true})},
                 "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
                 13,
                 Range{13, 19}},
        EditCase{"CtrlBackspaceDeletesTheWordBeforeTheCaret",
                 "hello world  ",
                 13,
                 false,
                 {ctrl(NamedKey::Backspace)},
                 "hello ",
                 6,
                 {}},
        EditCase{"CtrlDeleteDeletesToTheEndOfTheNextWord",
                 "hello world",
                 0,
                 false,
                 {ctrl(NamedKey::Delete)},
                 " world",
                 0,
                 {}},
        EditCase{"BackspaceAndDeleteAtTheEdgesChangeNothing",
                 "ab",
                 0,
                 false,
                 {key(NamedKey::Backspace), key(NamedKey::End), key(NamedKey::Delete)},
                 "ab",
                 2,
                 {}},
        EditCase{"HomeAndEndFollowLogicalLinesBeforeTheFirstDraw",
                 "one\ntwo\nthree",
                 6,
                 true,
                 {key(NamedKey::Home), shift(NamedKey::End)},
                 "one\ntwo\nthree",
                 7,
                 Range{4, 7}},
        EditCase{"CtrlHomeAndCtrlEndGoToTheTextEdges",
                 "one\ntwo",
                 5,
                 true,
                 {ctrl(NamedKey::Home), key(NamedKey::End, {.shift = true, .control = true})},
                 "one\ntwo",
                 7,
                 Range{0, 7}},
        EditCase{"SelectAllThenBackspaceEmptiesTheInput",
                 "h\xC3\xA9llo " + kThumbsMedium,
                 2,
                 false,
                 {ctrl("a"), key(NamedKey::Backspace)},
                 "",
                 0,
                 {}},
        EditCase{"UpAndDownInOneLineGoToTheEnds",
                 "abc",
                 1,
                 false,
                 {key(NamedKey::ArrowUp), type("<"), key(NamedKey::ArrowDown), type(">")},
                 "<abc>",
                 5,
                 {}},
        EditCase{"ShiftEnterInsertsALineFeedInAMultiLineInput",
                 "ab",
                 1,
                 true,
                 {shift(NamedKey::Enter)},
                 "a\nb",
                 2,
                 {}},
        EditCase{"ShiftEnterInsertsNothingInAOneLineInput",
                 "ab",
                 1,
                 false,
                 {shift(NamedKey::Enter), key(NamedKey::Enter)},
                 "ab",
                 1,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An input of at most 8 bytes: whatever would go past the bound adds only what fits, cut at a
// character boundary, keeps everything already there and raises the overflow flag.
TEST(BoundedInput, TakesWhatFitsKeepsWhatIsThereAndSaysSo) {
  // One row of the bounded-input table. Every row runs against an 8-byte limit.
  struct Case {
    const char* name;
    std::string text;  // given with set_text, caret at its end
    std::string clipboard;
    std::vector<Step> steps;
    std::string want_text;
    // The value the first `take_overflow` call must return after the steps.
    bool want_overflow;
  };
  // Worked row: "abc" leaves 5 bytes of room. Each 2-byte character in the clipboard needs 2, so
  // two fit (7 bytes) and the third is cut. In the cluster row, "ab" leaves 6 bytes, so the 8-byte
  // emoji is refused whole. In the last row, `set_text` keeps all 10 bytes, the typed x is
  // refused, and two Backspaces bring the text to 8.
  const Case cases[] = {
      {"typing up to the bound", "abcdef", "", {type("gh")}, "abcdefgh", false},
      {"typing past the bound", "abcdefg", "", {type("hij")}, "abcdefgh", true},
      {"typing at the bound", "abcdefgh", "", {type("x")}, "abcdefgh", true},
      {"pasting past the bound, cut between characters",
       "abc",
       "\xC3\xA9\xC3\xA9\xC3\xA9",
       {ctrl("v")},
       "abc\xC3\xA9\xC3\xA9",
       true},
      {"pasting a character cluster that does not fit",
       "ab",
       kThumbsMedium,
       {ctrl("v")},
       "ab",
       true},
      {"pasting over a selection that makes room",
       "abcdefgh",
       "xyz",
       {ctrl("a"), ctrl("v")},
       "xyz",
       false},
      {"a line feed at the bound", "abcdefgh", "", {shift(NamedKey::Enter)}, "abcdefgh", true},
      {"a text given over the bound takes nothing, and deleting works",
       "0123456789",
       "",
       {type("x"), key(NamedKey::Backspace), key(NamedKey::Backspace)},
       "01234567",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextInput input = TextInput::local();
    // Multi-line, so the line-feed row is stopped by the bound and not by the one-line rule.
    input.set_multiline(true);
    input.set_max_bytes(8);
    input.set_text(c.text);
    input.set_focused(true);
    MemoryClipboard clipboard;
    // Only rows that paste put text on the clipboard.
    if (!c.clipboard.empty()) clipboard.set_text(c.clipboard);
    ToolkitCtx ctx{clipboard, {}};
    for (const Step& step : c.steps) input.handle_event(step.event, step.mods, 1.0, ctx);
    EXPECT_EQ(input.text(), c.want_text);
    EXPECT_EQ(input.take_overflow(), c.want_overflow);
    // Reading the flag clears it, so a second read right after must be false.
    EXPECT_FALSE(input.take_overflow()) << "the flag is one-shot";
  }

  // What the program and assistive technology insert is bounded alike.
  TextInput input = TextInput::local();
  // A fresh input, neither focused nor multi-line. `insert_text` is cut to the bound, unlike
  // `set_text` in the table above.
  input.set_max_bytes(8);
  input.insert_text("0123456789");
  EXPECT_EQ(input.text(), "01234567");
  EXPECT_TRUE(input.take_overflow());
  // `ReplaceText` still reports the action as performed when its 10 bytes are cut to 8, and it
  // raises the overflow flag.
  EXPECT_TRUE(input.perform_action({SemanticActionKind::ReplaceText, "abcdefghij"}));
  EXPECT_EQ(input.text(), "abcdefgh");
  EXPECT_TRUE(input.take_overflow());
}

// Whatever arrives in whatever order, the input holds clean text and its caret, anchor and
// selection stay on character boundaries inside it. Fragments include the pieces emoji and
// marks are built from (a lone joiner, a lone skin tone, half a flag) and broken bytes.
TEST(EditInvariants, RandomEventSequencesKeepTextCleanAndOffsetsOnBoundaries) {
  // Fragments are joined two at a time, so pieces can meet across a boundary, such as a mark after
  // a letter. The NUL is built with a length, because a `const char*` literal would end the string
  // before it. The truncated and invalid byte sequences test cleaning.
  const std::vector<std::string> fragments = {"a",
                                              " ",
                                              "word ",
                                              "\xC3\xA9",
                                              "\xE4\xB8\x96",
                                              kAcute,
                                              kThumbsMedium,
                                              kFamily,
                                              kFrance,
                                              "\xE2\x80\x8D",
                                              "\xF0\x9F\x8F\xBD",
                                              "\xF0\x9F\x87\xAB",
                                              "\xFF",
                                              "\xE2\x82",
                                              "x\ny",
                                              "\r\n",
                                              "\t",
                                              std::string("\0", 1)};
  // These keys are combined with random Shift and Control below. That reaches the selection moves,
  // word moves, Shift+Enter, and the Insert and Delete clipboard keys.
  const std::vector<NamedKey> keys = {NamedKey::ArrowLeft, NamedKey::ArrowRight, NamedKey::ArrowUp,
                                      NamedKey::ArrowDown, NamedKey::Home,       NamedKey::End,
                                      NamedKey::Backspace, NamedKey::Delete,     NamedKey::Enter,
                                      NamedKey::Insert};
  // Sent with Control held: select all, copy, cut and paste.
  const std::vector<const char*> letters = {"a", "c", "x", "v"};
  // A fixed seed makes every run replay the same sequences, so a failing session and step can be
  // reproduced.
  std::mt19937 rng(20261210);
  // Returns a uniform index from 0 to n-1. Callers pass n of at least 2, or the size of a
  // non-empty list.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };

  // The theme, scene and renderer are shared by all sessions and used only by the draw step.
  Theme theme = Theme::dark();
  Scene scene(320, 120);
  TextRenderer renderer;
  for (int session = 0; session < 24; ++session) {
    TextInput input = TextInput::local();
    // Even sessions are multi-line and odd ones are one-line, so both cleaning rules are checked.
    bool multiline = session % 2 == 0;
    input.set_multiline(multiline);
    // The pointer positions below are drawn from x 10 to 209 and y 10 to 69, which is inside this
    // rectangle.
    input.apply_layout_external({10, 10, 200, 60});
    input.set_focused(true);
    MemoryClipboard clipboard;
    ToolkitCtx ctx{clipboard, {}};
    for (int step = 0; step < 250; ++step) {
      // Positional order follows the designated initializers used above: Shift first, then
      // Control. Each is held with probability one in three.
      Modifiers mods{pick(3) == 0, pick(3) == 0, false, false};
      std::string fragment = fragments[pick(fragments.size())] + fragments[pick(fragments.size())];
      // Of ten outcomes, text and keys get two each. Shortcuts, composition, text set from
      // outside, insertion, pointer clicks and semantic actions get one each.
      switch (pick(10)) {
        case 0:
        case 1:
          input.handle_event(TextEvent{fragment}, {}, 1.0, ctx);
          break;
        case 2:
        case 3:
          input.handle_event(KeyEvent{keys[pick(keys.size())]}, mods, 1.0, ctx);
          break;
        case 4:
          input.handle_event(KeyEvent{std::string(letters[pick(letters.size())])},
                             {.control = true}, 1.0, ctx);
          break;
        case 5:
          // The composition caret ranges up to one past the fragment's end, so out-of-range carets
          // are delivered too.
          input.handle_event(CompositionEvent{fragment, pick(fragment.size() + 2)}, {}, 1.0, ctx);
          break;
        case 6:
          // The appended text may be unclean, and the caret may land up to 3 bytes past the end or
          // inside a cluster. The input must clean the text and place the caret on a boundary.
          input.set_text_with_cursor(input.text() + fragment, pick(input.text().size() + 4));
          break;
        case 7:
          // Also loads the clipboard, so a later Ctrl+V pastes this fragment.
          clipboard.set_text(fragment);
          input.insert_text(fragment);
          break;
        case 8: {
          // The input is drawn before each click, so pointer positions are resolved against
          // laid-out text.
          DrawCtx draw_ctx{Affine::identity(), 1.0, {}};
          input.draw(scene, renderer, theme, draw_ctx);
          double x = 10 + static_cast<double>(pick(200)), y = 10 + static_cast<double>(pick(60));
          input.handle_event(PointerMoved{x, y}, {}, 1.0, ctx);
          // The click count is 1 or 2, covering single and double clicks with random modifiers.
          input.handle_event(PointerButton{PointerButtonKind::Primary, ElementState::Pressed,
                                           static_cast<std::uint8_t>(1 + pick(2))},
                             mods, 1.0, ctx);
          break;
        }
        default:
          // `ClearText` is also handed the fragment, which it ignores.
          input.perform_action(
              {pick(2) ? SemanticActionKind::ReplaceText : SemanticActionKind::ClearText,
               fragment});
          break;
      }
      const std::string& text = input.text();
      // The trace is opened after the event, so a failed assertion names the session and step that
      // broke the state.
      SCOPED_TRACE(testing::Message() << "session " << session << " step " << step);
      // Cleaning the held text again must change nothing. One-line inputs are held to the one-line
      // rule, and the composition is always held to it.
      ASSERT_EQ(text_edit::sanitize(text, !multiline), text);
      ASSERT_EQ(text_edit::sanitize(input.composition(), true), input.composition());
      ASSERT_LE(input.cursor(), text.size());
      // Snapping leaves an offset unchanged only when it already sits on a cluster boundary.
      ASSERT_EQ(text_edit::snap_to_grapheme(text, input.cursor()), input.cursor());
      if (auto anchor = input.selection_anchor()) {
        ASSERT_LE(*anchor, text.size());
        ASSERT_EQ(text_edit::snap_to_grapheme(text, *anchor), *anchor);
      }
      // The range must be ordered and inside the text, whichever way the selection was made.
      auto [from, to] = input.selection_range();
      ASSERT_LE(from, to);
      ASSERT_LE(to, text.size());
    }
  }
}

}  // namespace
}  // namespace vesk_ui
