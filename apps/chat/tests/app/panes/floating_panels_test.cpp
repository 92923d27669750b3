// The emoji picker, the edit history and the attachment picker as a frame records them, and what
// their targets and the press outside them do.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vesk_ui/clipboard.hpp>
#include <vesk_ui/launch_frame.hpp>

#include "actions/dispatch.hpp"
#include "app/chat_view.hpp"
#include "app/draw/composer_geometry.hpp"
#include "app/draw/time_labels.hpp"
#include "app/input/edit_commands.hpp"
#include "app/input/input_events.hpp"
#include "app/panes/attachment_picker.hpp"
#include "app/panes/edit_history.hpp"
#include "app/panes/emoji_picker.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"
#include "panel_window.hpp"

namespace chat::app {
namespace {

using testing::PanelWindow;

// Seven columns share 296 of width, so the cell pitch is 296/7, about 42.29.
constexpr double kCell = 296.0 / 7;

bool near(const Rect& a, const Rect& b) {
  // A tolerance for sums such as 5 * kCell that may not be bit-exact.
  constexpr double e = 1e-9;
  return std::abs(a.x0 - b.x0) < e && std::abs(a.y0 - b.y0) < e && std::abs(a.x1 - b.x1) < e &&
         std::abs(a.y1 - b.y1) < e;
}
Rect rect_of(const HitRegion& r) {
  return {r.x0, r.y0, r.x1, r.y1};
}
Rect cell_at(double x, double y) {
  // A cell is the pitch minus 4 each way, leaving 4 between neighbours.
  return {x, y, x + kCell - 4, y + kCell - 4};
}

TEST(EmojiPicker, CellsFillSevenColumnsSectionBySectionInsideTheClampedPanel) {
  struct Case {
    std::string name;
    vesk_ui::ShotSize window;
    Point anchor;
    Point origin;  // where the panel lands
  };
  // Past the right edge, 952 + 320 = 1272, which is 8 short of 1280, the same margin the left and
  // top clamps give with (8, 8).
  const std::vector<Case> cases = {
      {"room around the anchor", {1280, 800}, {500, 100}, {500, 100}},
      {"past the right and bottom edges", {1280, 800}, {1200, 700}, {952, 800 - 4380.0 / 7}},
      {"past the left and top edges", {1280, 800}, {-50, -20}, {8, 8}},
      {"a window smaller than the panel", {300, 400}, {100, 100}, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelWindow window(c.window);
    // Opens the picker for a message at the anchor; the draw then records its regions.
    window.activate(hit::AddReaction{"m_me2", c.anchor});
    window.draw();
    const std::vector<HitRegion> cells = window.regions_of<hit::EmojiChoice>();
    // 6 frequent cells plus 4 sections of 12.
    ASSERT_EQ(cells.size(), 6u + 4 * 12);
    const double x = c.origin.x, y = c.origin.y;
    // Frequent: one row from y + 52; every later section has a title line of 16 above it, and
    // each grid ends 6 below its last row.
    const double smileys = y + 52 + kCell + 6 + 16;
    // The smileys' 12 cells fill two rows of seven, so gestures starts two pitches, the 6 and the
    // 16 title below them.
    const double gestures = smileys + 2 * kCell + 6 + 16;
    // Two more two-row sections come before objects.
    const double objects = gestures + 2 * (2 * kCell + 6 + 16);
    EXPECT_TRUE(near(rect_of(cells[0]), cell_at(x + 12, y + 52)));
    EXPECT_TRUE(near(rect_of(cells[5]), cell_at(x + 12 + 5 * kCell, y + 52)));
    EXPECT_TRUE(near(rect_of(cells[6]), cell_at(x + 12, smileys)));               // 😀
    EXPECT_TRUE(near(rect_of(cells[12]), cell_at(x + 12 + 6 * kCell, smileys)));  // 😍
    EXPECT_TRUE(near(rect_of(cells[13]), cell_at(x + 12, smileys + kCell)));      // 😎, row two
    EXPECT_TRUE(near(rect_of(cells[18]), cell_at(x + 12, gestures)));
    // Index 53 is the last cell: objects starts at 6 + 3 * 12 = 42, and 53 - 42 = 11 is row 1,
    // column 4.
    EXPECT_TRUE(near(rect_of(cells[53]), cell_at(x + 12 + 4 * kCell, objects + kCell)));
    EXPECT_EQ(std::get<hit::EmojiChoice>(cells[0].target).emoji, "👍");
    EXPECT_EQ(std::get<hit::EmojiChoice>(cells[13].target).emoji, "😎");
    EXPECT_EQ(std::get<hit::EmojiChoice>(cells[53].target).emoji, "🧩");
    // No cell reaches more than 320 past the panel's left edge.
    for (const HitRegion& cell : cells) EXPECT_LE(cell.x1, x + 320);
    // The whole window closes the picker, and the cells, recorded after, win over it.
    const std::vector<HitRegion> dismiss = window.regions_of<hit::Dismiss>();
    ASSERT_EQ(dismiss.size(), 1u);
    EXPECT_TRUE(near(rect_of(dismiss[0]), {0, 0, double(c.window.width), double(c.window.height)}));
    // Dismiss is recorded first, so where regions overlap, the later cells take the press.
    EXPECT_LT(window.first_index_of<hit::Dismiss>(), window.first_index_of<hit::EmojiChoice>());
  }
}

TEST(EditHistory, AMessageEditedThreeTimesListsItsTextsNewestFirst) {
  PanelWindow window;
  const std::vector<std::string> texts = {"first words", "second words", "third words",
                                          "the words as they stand now"};
  doc::NewMessage original;
  original.author = "u_me";
  original.text = texts[0];
  doc::insert_message(window.doc(), "c_crit", "m_edited", original);
  // 12:00, 12:05 and 12:10 UTC.
  const std::int64_t edits[] = {1782475200, 1782475500, 1782475800};
  for (int i = 0; i < 3; ++i) {
    // Dispatch i replaces the text with texts[i + 1] at time edits[i].
    actions::dispatch_chat_action(*window.app, window.doc(),
                                  actions::ChatAction{actions::chat_action::EditMessage{
                                      "c_crit", "m_edited", texts[i + 1], edits[i]}});
  }
  // Refreshed so the app's view holds the edited message.
  refresh_view(*window.app, window.doc());
  const doc::ChatMessage* message = find_message(*window.app, "m_edited");
  ASSERT_NE(message, nullptr);
  const std::vector<HistoryEntry> entries = history_entries(*message);
  // Each older text carries the time of the edit that replaced it: texts[2] gave way at 12:10.
  const std::vector<HistoryEntry> expected = {
      {"Now · " + time_label(message->ts), texts[3]},
      {"Edited · 12:10", texts[2]},
      {"Edited · 12:05", texts[1]},
      {"Edited · 12:00", texts[0]},
  };
  EXPECT_EQ(entries, expected);

  vesk_ui::TextRenderer text;
  const HistoryMeasure measure = measure_history_entries(text, entries);
  ASSERT_EQ(measure.text_heights.size(), 4u);
  double sum = 0;
  for (double h : measure.text_heights) sum += h;
  // A fixed 44, plus each text's measured height, plus 36 per entry.
  EXPECT_DOUBLE_EQ(measure.panel_height, 44 + sum + 4 * 36);
  // A text too long for the panel's width wraps onto more lines.
  const HistoryMeasure wrapped = measure_history_entries(
      text, {{"Now · 12:00", std::string(40, 'w') + " " + std::string(40, 'w')}});
  EXPECT_GT(wrapped.text_heights[0], measure.text_heights[3]);
}

TEST(EditHistory, AHistoryWhoseMessageIsGoneShowsNothingButStillClosesOnAPress) {
  PanelWindow window;
  // No message has the id m_gone; the panel still records the full-window dismiss region.
  window.activate(hit::EditHistory{"m_gone", {300, 300}});
  window.draw();
  const std::vector<HitRegion> dismiss = window.regions_of<hit::Dismiss>();
  ASSERT_EQ(dismiss.size(), 1u);
  window.activate(dismiss[0].target);
  EXPECT_FALSE(window.app->history_target.has_value());
}

TEST(FloatingPanels, APressOutsideClosesOneThingAtATimeInItsOrder) {
  PanelWindow window;
  ChatApp& app = *window.app;
  window.activate(hit::EditHistory{"m_stage", {300, 300}});
  window.activate(hit::AddReaction{"m_me2", {200, 200}});
  app.picker_open = true;
  app.compact_nav = true;
  app.nav_anim.user_override = true;
  ASSERT_TRUE(app.emoji_picker_open);
  ASSERT_EQ(app.history_target, "m_stage");

  // Each press closes one thing: the attachment picker first, then the emoji picker with its
  // target, then the history, then the compact nav's override.
  window.activate(hit::Dismiss{});
  EXPECT_FALSE(app.picker_open);
  EXPECT_TRUE(app.emoji_picker_open);
  window.activate(hit::Dismiss{});
  EXPECT_FALSE(app.emoji_picker_open);
  EXPECT_FALSE(app.emoji_target.has_value());
  EXPECT_EQ(app.history_target, "m_stage");
  window.activate(hit::Dismiss{});
  EXPECT_FALSE(app.history_target.has_value());
  // The nav override survives until the history is gone.
  EXPECT_EQ(app.nav_anim.user_override, true);
  window.activate(hit::Dismiss{});
  EXPECT_EQ(app.nav_anim.user_override, false);
}

TEST(FloatingPanels, BeginningAnEditClosesTheEmojiPickerAndTheHistory) {
  PanelWindow window;
  window.activate(hit::EditHistory{"m_stage", {300, 300}});
  // Both panels are on m_stage, and the edit starts on a different message, yet both close.
  window.activate(hit::AddReaction{"m_stage", {200, 200}});
  begin_message_edit(*window.app, "m_me2");
  EXPECT_EQ(window.app->editing_message, "m_me2");
  EXPECT_FALSE(window.app->emoji_picker_open);
  EXPECT_FALSE(window.app->emoji_target.has_value());
  EXPECT_FALSE(window.app->history_target.has_value());
}

// Reloads the messages on each call and returns the users of the given emoji on the given message,
// or an empty list when either is absent.
std::vector<std::string> reacting_users(PanelWindow& window, std::string_view id,
                                        std::string_view emoji) {
  for (const doc::ChatMessage& m : doc::load_messages(window.doc(), "c_crit")) {
    if (m.id != id) continue;
    for (const doc::Reaction& r : m.reactions) {
      if (r.emoji == emoji) return r.users;
    }
  }
  return {};
}

TEST(EmojiPicker, AChoiceTogglesTheReactionOrGoesIntoTheComposerAndClosesThePicker) {
  PanelWindow window;
  ChatApp& app = *window.app;
  const std::vector<std::string> before = reacting_users(window, "m_me2", "🧩");
  ASSERT_TRUE(before.empty());
  window.activate(hit::AddReaction{"m_me2", {100, 100}});
  window.activate(hit::EmojiChoice{"🧩"});
  // The first choice adds the local user, u_me.
  EXPECT_EQ(reacting_users(window, "m_me2", "🧩"), std::vector<std::string>{"u_me"});
  EXPECT_FALSE(app.emoji_picker_open);
  EXPECT_FALSE(app.emoji_target.has_value());
  window.activate(hit::AddReaction{"m_me2", {100, 100}});
  window.activate(hit::EmojiChoice{"🧩"});
  EXPECT_TRUE(reacting_users(window, "m_me2", "🧩").empty());  // chosen again: taken back

  window.activate(hit::ComposerEmoji{{400, 600}});
  ASSERT_TRUE(app.emoji_picker_open);
  // The composer's picker has no target message, so its choice goes into the draft.
  EXPECT_FALSE(app.emoji_target.has_value());
  window.activate(hit::EmojiChoice{"☕"});
  // The emoji is written into c_crit's draft.
  EXPECT_EQ(doc::draft_text(window.doc(), "c_crit"), "☕");
  EXPECT_FALSE(app.emoji_picker_open);
}

TEST(EmojiPicker, WithoutWritePermissionNothingIsWrittenAndTheComposersPickerStaysShut) {
  PanelWindow window;
  ChatApp& app = *window.app;
  app.permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::View);
  window.activate(hit::ComposerEmoji{{400, 600}});
  EXPECT_FALSE(app.emoji_picker_open);
  // A message's picker opens for anyone; the choice then changes nothing but closes it.
  window.activate(hit::AddReaction{"m_me2", {100, 100}});
  ASSERT_TRUE(app.emoji_picker_open);
  window.activate(hit::EmojiChoice{"🧩"});
  EXPECT_TRUE(reacting_users(window, "m_me2", "🧩").empty());
  EXPECT_FALSE(app.emoji_picker_open);
}

TEST(FloatingPanels, TypingWhileAPanelIsOpenDoesNotReachTheComposer) {
  PanelWindow window;
  vesk_ui::MemoryClipboard clipboard;
  vesk_ui::ToolkitCtx ctx{clipboard, std::chrono::steady_clock::now()};
  // Each text event goes through handle_event as a keystroke would; the handled flag is discarded.
  auto type = [&](const std::string& text) {
    bool handled = false;
    window.app->handle_event(vesk_ui::TextEvent{text}, {}, window.doc(), 1.0, ctx, handled);
  };
  window.activate(hit::EditHistory{"m_stage", {300, 300}});
  type("a");
  window.activate(hit::Dismiss{});
  window.app->picker_open = true;
  // Set directly, giving the state an Attach activation leaves.
  type("b");
  window.activate(hit::Dismiss{});
  type("c");
  // Only "c", typed with no panel open, reached the draft.
  EXPECT_EQ(doc::draft_text(window.doc(), "c_crit"), "c");
}

TEST(AttachmentPicker, RowsAndTheMoreLineFollowTheScaleAndThePanelRestsAboveTheComposer) {
  const Rect bounds{0, 0, 1280, 800};
  const Rect composer{330, 712, 1266, 788};
  struct Case {
    std::string name;
    Rect bounds;
    double s;
    std::size_t entries;
    std::size_t rows;
    double width;
    double content;  // from the panel's top to its bottom, when it fits
  };
  // For two files at scale 1: 2 * 52 + 8 + 56 + 8 = 176 high, and x0 = max(12, min(330, 1280 - 360
  // - 12)) = 330. More entries than rows add a 20 * s line, and an empty listing has 46 in place
  // of rows.
  const std::vector<Case> cases = {
      {"two files", bounds, 1.0, 2, 2, 360, 2 * 52 + 8 + 56 + 8},
      {"more files than rows at scale 1.2", bounds, 1.2, 6, 4, 432,
       20 * 1.2 + 4 * 52 * 1.2 + 8 + 56 * 1.2 + 8},
      {"scale 1.6 shows two rows", bounds, 1.6, 3, 2, 450,
       20 * 1.6 + 2 * 52 * 1.6 + 8 + 56 * 1.6 + 8},
      {"nothing listed", bounds, 1.0, 0, 0, 360, 46 + 56 + 8},
      {"a narrow window", {0, 0, 200, 800}, 1.0, 1, 1, 220, 52 + 8 + 56 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AttachmentPickerLayout layout =
        attachment_picker_layout(composer, c.bounds, c.s, c.entries);
    EXPECT_EQ(layout.rows_shown, c.rows);
    EXPECT_NEAR(layout.panel.width(), c.width, 1e-9);
    // In every case the panel's bottom sits 10 above the composer's top.
    EXPECT_DOUBLE_EQ(layout.panel.y1, composer.y0 - 10);
    EXPECT_NEAR(layout.panel.height(), c.content, 1e-9);
    // Under the composer's left edge, or as far right as the window leaves room for.
    EXPECT_DOUBLE_EQ(layout.panel.x0,
                     std::max(c.bounds.x0 + 12, std::min(composer.x0, c.bounds.x1 - c.width - 12)));
  }
  // A window too short for the listing: the panel stops 12 below the window's top.
  const AttachmentPickerLayout tall = attachment_picker_layout({330, 200, 900, 280}, bounds, 1, 6);
  // The composer's top is 200, so the panel's bottom is 190, leaving 178 above it; a listing of
  // six entries needs more than that, so the top stops at 12.
  EXPECT_DOUBLE_EQ(tall.panel.y0, 12);
  const AttachmentPickerLayout rows = attachment_picker_layout(composer, bounds, 1.0, 6);
  // The first row starts 60 below the panel's top; rows are 52 apart and 46 high, leaving 6
  // between them.
  EXPECT_DOUBLE_EQ(rows.row(0).y0, rows.panel.y0 + 60);
  EXPECT_DOUBLE_EQ(rows.row(1).y0 - rows.row(0).y0, 52);
  EXPECT_DOUBLE_EQ(rows.row(0).height(), 46);
  EXPECT_DOUBLE_EQ(rows.thumbnail(0).x0, rows.panel.x0 + 12);
  EXPECT_DOUBLE_EQ(rows.thumbnail(0).width(), 52);
}

TEST(AttachmentPicker, RowsPickTheirFilesByPathOnlyWhileNoImportRuns) {
  PanelWindow window;
  ChatApp& app = *window.app;
  app.picker_open = true;
  app.picker_entries = {{"/files/caf\xE9.txt", "caf\xEF\xBF\xBD.txt", 120, false},
                        {"/files/clip.webm", "clip.webm", 4096, true}};
  window.draw();
  const std::vector<HitRegion> picks = window.regions_of<hit::AttachPick>();
  ASSERT_EQ(picks.size(), 2u);
  // AttachPick's name field carries the raw path, not the shown name with the replaced byte.
  EXPECT_EQ(std::get<hit::AttachPick>(picks[0].target).name, "/files/caf\xE9.txt");
  EXPECT_EQ(std::get<hit::AttachPick>(picks[1].target).name, "/files/clip.webm");
  vesk_ui::TextRenderer text;
  const AttachmentPickerLayout layout = attachment_picker_layout(
      composer_rect(app, text, window.frame.theme()), {0, 0, 1280, 800}, 1.0, 2);
  // The second row's region equals layout.row(1) computed from the composer rect the frame used.
  EXPECT_TRUE(near(rect_of(picks[1]), layout.row(1)));
  EXPECT_LT(window.first_index_of<hit::Dismiss>(), window.first_index_of<hit::AttachPick>());

  // With an import pending, no rows are recorded, so nothing can be picked, while the dismiss
  // region stays.
  app.pending_import = media::PendingImport{"c_crit", "u_me", 0};
  window.draw();
  EXPECT_TRUE(window.regions_of<hit::AttachPick>().empty());
  EXPECT_EQ(window.regions_of<hit::Dismiss>().size(), 1u);
}

TEST(AttachmentPicker, RowsThatAShortWindowHidesUnderThePanelsEdgeCannotBePicked) {
  // At 380 high, the space above the composer cannot hold six rows.
  PanelWindow window({1280, 380});
  ChatApp& app = *window.app;
  app.picker_open = true;
  for (int i = 0; i < 6; ++i) {
    app.picker_entries.push_back({"/files/f" + std::to_string(i), "f" + std::to_string(i), 1});
  }
  window.draw();
  vesk_ui::TextRenderer text;
  const double bottom = composer_rect(app, text, window.frame.theme()).y0 - 10;
  const std::vector<HitRegion> picks = window.regions_of<hit::AttachPick>();
  ASSERT_EQ(picks.size(), 6u);
  // Each region is clipped at the panel's bottom, 10 above the composer.
  for (const HitRegion& pick : picks) EXPECT_LE(pick.y1, bottom);
  // The last row lies wholly under that edge, so its region is empty.
  EXPECT_TRUE(rect_of(picks.back()).is_empty());
}

TEST(AttachmentPicker, WhileAWorkersResultIsAwaitedTheFrameAsksForTheNextOneSoon) {
  PanelWindow window;
  vesk_ui::FrameCycle cycle;
  vesk_ui::TextRenderer text;
  vesk_ui::Scene scene(1280, 800);
  const vesk_ui::Theme theme = vesk_ui::Theme::dark();
  const auto now = std::chrono::steady_clock::now();
  auto next_frame_within = [&](std::chrono::milliseconds limit) {
    // A layout error ends the check as false.
    if (cycle.layout(*window.app, {1280, 800})) return false;
    vesk_ui::DrawCtx ctx{vesk_ui::Affine::identity(), 1.0, now};
    cycle.draw(*window.app, scene, text, theme, ctx, {}, vesk_ui::PermissionContext::permissive());
    // True only when the draw asked to wake at or before now + limit.
    return ctx.wake_at && *ctx.wake_at <= now + limit;
  };
  // An idle window asks for no frame within 100 ms.
  EXPECT_FALSE(next_frame_within(std::chrono::milliseconds(100)));
  // The picker closed, an import still running: its message must not wait for an idle frame.
  window.app->pending_import = media::PendingImport{"c_crit", "u_me", 0};
  EXPECT_TRUE(next_frame_within(std::chrono::milliseconds(100)));
  window.app->pending_import.reset();
  // Listing request 0 is awaited with the picker open.
  window.app->pending_picker = 0;
  window.app->picker_open = true;
  EXPECT_TRUE(next_frame_within(std::chrono::milliseconds(100)));
}

}  // namespace
}  // namespace chat::app
