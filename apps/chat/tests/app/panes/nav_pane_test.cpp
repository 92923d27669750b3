// The navigation pane as frames record it: the toggle, the identity bar's call buttons, the
// rename box and its keyboard, renames of every length, and switching conversations by pointer.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/chat_view.hpp"
#include "app/input/edit_commands.hpp"
#include "app/panes/nav_pane.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/readers.hpp"
#include "drawn_window_fixture.hpp"
#include "media/local_call.hpp"

namespace chat::app {
namespace {

using testing::DrawnWindow;
using vesk_ui::PointerButtonKind;
using K = doc::ChannelKind;

// Seeds workspace w with one category holding two text conversations and a voice one, posts one
// message in each text conversation, and opens c_one; tests call it before their first render.
void small_workspace(DrawnWindow& w) {
  testing::workspace(w.doc(), "w", "Work");
  doc::put_category(w.doc(), "cat_a", "w", "Alpha", 0);
  doc::put_channel(w.doc(), "c_one", "w", "cat_a", "one", "", K::Text, 0);
  doc::put_channel(w.doc(), "c_two", "w", "cat_a", "two", "", K::Text, 1);
  doc::put_channel(w.doc(), "c_talk", "w", "cat_a", "talk", "", K::Voice, 2);
  for (const char* channel : {"c_one", "c_two"}) {
    doc::NewMessage m;
    m.author = "u_ann";
    m.ts = 1782400000;
    m.text = std::string("first of ") + channel;
    doc::insert_message_with_new_id(w.doc(), channel, m);
  }
  w.app->view.current_workspace = "w";
  w.app->view.current_conversation = "c_one";
}

// Reads the channel back from the document rather than the view, so a rename is checked where it
// is stored; nullopt when no channel has that id.
std::optional<doc::Channel> stored(DrawnWindow& w, const std::string& id) {
  for (const doc::Channel& c : doc::list_channels(w.doc())) {
    if (c.id == id) return c;
  }
  return std::nullopt;
}

// A nav_override of false hides a pane that would otherwise dock at 1280 wide, and an open thread
// removes the toggle even in a narrow window.
TEST(NavPane, ToggleShowsWhileThePaneIsNotDocked) {
  struct Case {
    const char* what;
    vesk_ui::ShotSize size;
    std::optional<bool> nav_override;
    bool thread;
    bool toggle;
  };
  const std::vector<Case> cases = {
      {"docked pane", {1280, 800}, std::nullopt, false, false},
      {"docked width, pane hidden by the user", {1280, 800}, false, false, true},
      {"narrow window", {700, 600}, std::nullopt, false, true},
      {"narrow window with a thread over everything", {700, 600}, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawnWindow w(c.size);
    small_workspace(w);
    w.render();
    w.app->nav_anim.user_override = c.nav_override;
    // The thread is opened on the first message, which the view only holds after the first render.
    if (c.thread) w.app->open_thread = w.app->view.messages.at(0).id;
    w.render();
    EXPECT_EQ(w.regions_of<hit::ToggleLeftFlap>().size(), c.toggle ? 1u : 0u);
  }
}

TEST(NavPane, IdentityBarHoldsDeafenThenMuteOnlyDuringACall) {
  DrawnWindow w;
  small_workspace(w);
  w.render();
  EXPECT_TRUE(w.regions_of<hit::CallMute>().empty());
  EXPECT_TRUE(w.regions_of<hit::CallDeafen>().empty());

  // Joining the voice conversation is what makes the two buttons appear on the next render.
  media::set_call_channel(w.app->call, "c_talk");
  w.render();
  // Places of the two buttons in the hit list; the docked call panel has its own, right of the
  // sidebar.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < w.app->hit_regions.size(); ++i) {
    const HitTarget& t = w.app->hit_regions[i].target;
    if (w.app->hit_regions[i].x1 > kRailWidth + kSidebarWidth) continue;
    if (std::holds_alternative<hit::CallDeafen>(t) || std::holds_alternative<hit::CallMute>(t)) {
      at.push_back(i);
    }
  }
  // Recording order puts deafen before mute. The checks below want deafen left of mute, mute flush
  // with the sidebar's right edge less padding, and deafen within an identity-bar height of the
  // 800-pixel bottom.
  ASSERT_EQ(at.size(), 2u);
  const HitRegion& deafen = w.app->hit_regions[at[0]];
  const HitRegion& mute = w.app->hit_regions[at[1]];
  EXPECT_TRUE(std::holds_alternative<hit::CallDeafen>(deafen.target));
  EXPECT_TRUE(std::holds_alternative<hit::CallMute>(mute.target));
  EXPECT_LT(deafen.x1, mute.x0);
  EXPECT_DOUBLE_EQ(mute.x1, kRailWidth + kSidebarWidth - w.frame.theme().padding);
  EXPECT_GE(deafen.y0, 800 - identity_bar_height(w.frame.theme()));

  // The buttons are the call's own controls: deafening also mutes, unmuting undeafens.
  w.press(PointerButtonKind::Primary, testing::middle(deafen));
  EXPECT_TRUE(w.app->call.deafened);
  EXPECT_TRUE(w.app->call.muted);
  w.render();
  // Regions are recorded per frame, so mute is looked up again after the re-render rather than
  // reused from before the press.
  w.press(PointerButtonKind::Primary, testing::middle(w.regions_of<hit::CallMute>().at(0)));
  EXPECT_FALSE(w.app->call.muted);
  EXPECT_FALSE(w.app->call.deafened);
}

// A collapsed category or the inbox view leaves c_two unlisted, so no box is drawn and the rename
// input must not take focus; in every case the composer stays unfocused.
TEST(NavPane, RenameBoxHoldsTheKeyboardExactlyWhileItIsDrawn) {
  struct Case {
    const char* what;
    RenameTarget target;
    bool collapse;
    bool inbox;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"a listed conversation", {RenameTarget::Kind::Conversation, "c_two"}, false, false, true},
      {"a category header", {RenameTarget::Kind::Category, "cat_a"}, false, false, true},
      {"a conversation in a collapsed category",
       {RenameTarget::Kind::Conversation, "c_two"},
       true,
       false,
       false},
      {"the inbox shows no rename box",
       {RenameTarget::Kind::Conversation, "c_two"},
       false,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawnWindow w;
    small_workspace(w);
    if (c.collapse) doc::set_category_collapsed(w.doc(), "cat_a", true);
    w.app->inbox_view = c.inbox;
    w.render();
    begin_rename(*w.app, c.target);
    // The checks read this second frame: the box and the rename focus both follow whether this
    // frame drew it.
    w.render();
    EXPECT_EQ(w.regions_of<hit::FocusRename>().size(), c.drawn ? 1u : 0u);
    EXPECT_EQ(w.app->rename_input.focused(), c.drawn);
    EXPECT_FALSE(w.app->composer.focused());
    if (c.drawn && c.target.kind == RenameTarget::Kind::Conversation) {
      // The row being renamed is the box; it is not a row to click.
      EXPECT_TRUE(std::none_of(
          w.app->hit_regions.begin(), w.app->hit_regions.end(),
          [&](const HitRegion& r) { return r.target == HitTarget{hit::Channel{c.target.id}}; }));
    }
  }
}

// Each case empties the box, types, and commits with Enter. Empty or blank input keeps the stored
// name two, other input is trimmed, and the row must stay between the rail's right edge and the
// sidebar's right edge however long the name.
TEST(NavPane, RenamesOfAnyLengthKeepTheRowInsideThePane) {
  struct Case {
    const char* what;
    std::string typed;
    std::string stored;
  };
  const std::string long_name(10'000, 'n');
  const std::vector<Case> cases = {
      {"an empty name renames nothing", "", "two"},
      {"blanks only rename nothing", "   ", "two"},
      {"surrounding blanks are dropped", "  renamed  ", "renamed"},
      {"ten thousand characters are kept whole", long_name, long_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawnWindow w;
    small_workspace(w);
    w.render();
    begin_rename(*w.app, {RenameTarget::Kind::Conversation, "c_two"});
    w.render();
    // Empties whatever the box holds so the typed text is the whole name.
    w.app->rename_input.set_text("");
    // Nothing is typed in the empty case, so Enter commits an empty box.
    if (!c.typed.empty()) w.type(c.typed);
    w.key(vesk_ui::NamedKey::Enter);
    w.render();
    // Enter ends the rename in every case, including those that store nothing.
    EXPECT_FALSE(w.app->rename_target.has_value());
    EXPECT_EQ(stored(w, "c_two")->name, c.stored);
    const HitRegion row = w.region(hit::Channel{"c_two"});
    EXPECT_LE(row.x1, kRailWidth + kSidebarWidth);
    EXPECT_GE(row.x0, kRailWidth);
  }
}

// Pressing the middle of c_two's row switches the current conversation, reloads the view's
// messages to c_two's single one, and counts it read for the local person.
TEST(NavPane, ClickingAnotherConversationShowsItsMessages) {
  DrawnWindow w;
  small_workspace(w);
  w.render();
  ASSERT_EQ(w.app->view.messages.at(0).text, "first of c_one");
  w.press(PointerButtonKind::Primary, testing::middle(w.region(hit::Channel{"c_two"})));
  EXPECT_EQ(w.app->view.current_conversation, "c_two");
  ASSERT_EQ(w.app->view.messages.size(), 1u);
  EXPECT_EQ(w.app->view.messages[0].text, "first of c_two");
  // Shown at its newest message, so read.
  EXPECT_EQ(doc::read_count(w.doc(), "c_two", w.app->local_person.id), 1);
}

}  // namespace
}  // namespace chat::app
