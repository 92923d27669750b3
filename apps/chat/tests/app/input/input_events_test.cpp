/*
 * Feeds keys, text, pointer moves, wheel events and semantic actions into ChatApp through
 * ComposerFixture and checks where each lands. Keyboard and text follow the mode: a rename takes
 * them before a message edit, an edit before the thread composer, and the main composer comes
 * last. sync_input_states applies that order to the inputs' focus. Pointer presses go to the last
 * hit region under the pointer unless a context menu is open, and semantic actions reach elements
 * only through their hit-target ids.
 */
#include "app/input/input_events.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/input/edit_commands.hpp"
#include "app/shell/semantic_elements.hpp"
#include "composer_test_support.hpp"
#include "doc/structure_writers.hpp"

namespace chat::app {
namespace {

using testing::ComposerFixture;
using vesk_ui::ElementState;
using vesk_ui::NamedKey;
using vesk_ui::PointerButton;
using vesk_ui::PointerButtonKind;
using vesk_ui::PointerMoved;

// A full primary click at x, y. The move sets the pointer position that the press is then tested
// against.
void click(ComposerFixture& f, double x, double y) {
  f.event(PointerMoved{x, y});
  f.event(PointerButton{PointerButtonKind::Primary, ElementState::Pressed});
  f.event(PointerButton{PointerButtonKind::Primary, ElementState::Released});
}

TEST(InputEvents, KeysAndTextGoToTheRenameBoxThenTheEditBoxThenTheComposer) {
  struct Case {
    const char* what;
    bool rename, edit;
    std::string rename_text, edit_text, composer_text;
  };
  const std::vector<Case> cases = {
      {"rename wins over an edit", true, true, "x", "my first", ""},
      {"the edit box before the composer", false, true, "", "my firstx", ""},
      {"the composer otherwise", false, false, "", "", "x"},
  };
  for (const Case& c : cases) {
    ComposerFixture f;
    // The edit begins before the rename so both modes are active at once. The rename box is
    // emptied so the typed x is its only content.
    if (c.edit) begin_message_edit(*f.app, "m_mine1");
    if (c.rename) {
      begin_rename(*f.app, {RenameTarget::Kind::Conversation, f.conversation});
      f.app->rename_input.set_text("");
    }
    f.type("x");
    EXPECT_EQ(f.app->rename_input.text(), c.rename_text) << c.what;
    EXPECT_EQ(f.app->edit_input.text(), c.edit_text) << c.what;
    EXPECT_EQ(f.app->composer.text(), c.composer_text) << c.what;
    // The composer's text is mirrored into the conversation's stored draft as it is typed.
    EXPECT_EQ(f.draft(f.conversation), c.composer_text) << c.what;
  }
}

TEST(InputEvents, AnOpenContextMenuSwallowsTypingAndPrimaryPresses) {
  ComposerFixture f;
  f.app->context_menu = vesk_ui::ContextMenu({vesk_ui::ContextMenuItem::plain("Rename")});
  f.app->context_menu->open_at(500, 300);
  push_hit_region(f.app->hit_regions, {0, 0, 100, 100}, hit::Send{});
  doc::set_draft_text(f.doc, f.conversation, "ready");
  refresh_view(*f.app, f.doc);
  // Counted before any press, so a sent message shows up as one more.
  const std::size_t before = f.messages().size();

  // The menu swallows typing: neither the composer nor the stored draft changes.
  f.type("x");
  EXPECT_EQ(f.app->composer.text(), "ready");
  EXPECT_EQ(f.draft(f.conversation), "ready");
  // A press outside the menu closes it without reaching the Send region under it.
  f.event(PointerMoved{10, 10});
  f.event(PointerButton{PointerButtonKind::Primary, ElementState::Pressed});
  EXPECT_FALSE(f.app->context_menu.has_value());
  EXPECT_EQ(f.messages().size(), before);
  // With the menu gone the same press sends.
  f.event(PointerButton{PointerButtonKind::Primary, ElementState::Pressed});
  EXPECT_EQ(f.messages().size(), before + 1);
}

TEST(InputEvents, PressActivatesTheLastRegionUnderThePointer) {
  ComposerFixture f;
  f.open_thread("m_ann1");
  push_hit_region(f.app->hit_regions, {0, 0, 200, 200}, hit::Send{});
  push_hit_region(f.app->hit_regions, {50, 50, 100, 100}, hit::CloseThread{});
  // Only the thread has a draft. After the first click closes the thread, Send reads the empty
  // main composer and sends nothing.
  doc::set_draft_text(f.doc, f.thread_key("m_ann1"), "draft");
  refresh_view(*f.app, f.doc);
  const std::size_t before = f.messages().size();

  click(f, 60, 60);  // the later region wins
  EXPECT_EQ(f.app->open_thread, std::nullopt);
  EXPECT_EQ(f.app->composer_focus, ComposerFocus::Main);
  EXPECT_EQ(f.messages().size(), before);

  click(f, 100, 100);                      // right and bottom edges are outside: Send underneath
  EXPECT_EQ(f.messages().size(), before);  // the main composer has no draft
  click(f, 300, 300);                      // nothing there
  EXPECT_EQ(f.messages().size(), before);
}

TEST(InputEvents, EscapeClosesTheThreadOnlyOutsideTheTextBoxes) {
  ComposerFixture f;
  f.open_thread("m_ann1");
  // Syncing gives the thread composer the keyboard while the thread is open.
  sync_input_states(*f.app);
  EXPECT_TRUE(f.app->thread_composer.focused());
  begin_message_edit(*f.app, "m_mine1");
  f.key(NamedKey::Escape);  // leaves the edit first
  EXPECT_EQ(f.app->editing_message, std::nullopt);
  EXPECT_EQ(f.app->open_thread, "m_ann1");
  // With the edit gone, the next Escape closes the thread and hands the keyboard back to the main
  // composer.
  f.key(NamedKey::Escape);
  EXPECT_EQ(f.app->open_thread, std::nullopt);
  EXPECT_TRUE(f.app->composer.focused());
  EXPECT_FALSE(f.app->thread_composer.focused());
}

TEST(InputEvents, ExactlyOneInputHasTheKeyboardByMode) {
  ComposerFixture f;
  // Lists every focused input, so a second holder would show up in the string.
  auto focused = [&] {
    std::string who;
    if (f.app->composer.focused()) who += "composer ";
    if (f.app->thread_composer.focused()) who += "thread ";
    if (f.app->edit_input.focused()) who += "edit ";
    if (f.app->rename_input.focused()) who += "rename ";
    return who;
  };
  sync_input_states(*f.app);
  EXPECT_EQ(focused(), "composer ");
  f.open_thread("m_ann1");
  sync_input_states(*f.app);
  EXPECT_EQ(focused(), "thread ");
  // The mode fields are set directly. Each sync moves the keyboard to the highest active mode:
  // rename, then edit, then thread.
  f.app->editing_message = "m_mine1";
  sync_input_states(*f.app);
  EXPECT_EQ(focused(), "edit ");
  f.app->rename_target = RenameTarget{RenameTarget::Kind::Conversation, f.conversation};
  sync_input_states(*f.app);
  EXPECT_EQ(focused(), "rename ");
}

TEST(InputEvents, TabCyclesTheElementsAndMovesTheComposerFocus) {
  ComposerFixture f;
  f.open_thread("m_ann1");
  f.app->hit_regions.clear();
  push_hit_region(f.app->hit_regions, {0, 0, 10, 10}, hit::Dismiss{});  // not an element
  push_hit_region(f.app->hit_regions, {0, 0, 10, 10}, hit::FocusMain{});
  push_hit_region(f.app->hit_regions, {0, 0, 10, 10}, hit::Send{});
  push_hit_region(f.app->hit_regions, {0, 0, 10, 10}, hit::Send{});  // same id: one element
  push_hit_region(f.app->hit_regions, {0, 0, 10, 10}, hit::FocusThread{});
  // Dismiss gives no element and the two Send regions share an id. That leaves FocusMain, Send and
  // FocusThread at indices 0, 1 and 2.
  ASSERT_EQ(semantic_elements(*f.app).size(), 3u);

  f.key(NamedKey::Tab, {.shift = true});  // from none backwards: the last
  EXPECT_EQ(f.app->access_focus, 2u);
  // Focusing a composer's element also switches composer_focus and the keyboard to that composer.
  EXPECT_EQ(f.app->composer_focus, ComposerFocus::Thread);
  EXPECT_TRUE(f.app->thread_composer.focused());
  f.key(NamedKey::Tab);  // wraps to the first
  EXPECT_EQ(f.app->access_focus, 0u);
  EXPECT_EQ(f.app->composer_focus, ComposerFocus::Main);
  EXPECT_TRUE(f.app->composer.focused());
  EXPECT_FALSE(f.app->thread_composer.focused());
  f.key(NamedKey::Tab);
  EXPECT_EQ(f.app->access_focus, 1u);
  // Send is not a text input, so focusing it takes the keyboard away from both composers.
  EXPECT_FALSE(f.app->composer.focused());
  EXPECT_FALSE(f.app->thread_composer.focused());

  // Enter activates the focused element: Send with the main composer's draft.
  doc::set_draft_text(f.doc, f.conversation, "by keyboard");
  refresh_view(*f.app, f.doc);
  f.key(NamedKey::Enter);
  EXPECT_EQ(f.messages().back().text, "by keyboard");

  f.app->hit_regions.clear();
  // With no regions there are no elements, so Tab leaves nothing focused.
  f.key(NamedKey::Tab);
  EXPECT_EQ(f.app->access_focus, std::nullopt);
}

TEST(InputEvents, WheelScrollsAndLeavesTheNewestMessage) {
  ComposerFixture f;
  // Three lines of positive delta scroll by 132, which is 44 per line. Scrolling away stops
  // following the latest message.
  f.event(vesk_ui::WheelEvent{vesk_ui::WheelEvent::Unit::Lines, 0, 3});
  EXPECT_DOUBLE_EQ(f.app->scroll_offset, 132);
  EXPECT_FALSE(f.app->follow_latest);
  f.app->follow_latest = true;
  // Moving back by one line gives 132 - 44 = 88, and follow_latest stays as it was set.
  f.event(vesk_ui::WheelEvent{vesk_ui::WheelEvent::Unit::Lines, 0, -1});
  EXPECT_DOUBLE_EQ(f.app->scroll_offset, 88);
  EXPECT_TRUE(f.app->follow_latest);
}

TEST(InputEvents, RowSwipeResolvesForThePressedRowOnRelease) {
  enum class Outcome { Opens, Nothing, Deletes };
  struct Case {
    double release_x;
    Outcome outcome;
    bool may_write = true;
  };
  // The press is at x = 200. Releasing at 112 moves 88 left and deletes the channel, while 112.1
  // (87.9 left) and 150 do nothing. Releasing at 195.5 or at 600 opens the channel. Without write
  // permission, even a release at 0 does nothing.
  const std::vector<Case> cases = {
      {200, Outcome::Opens},        {195.5, Outcome::Opens}, {150, Outcome::Nothing},
      {112.1, Outcome::Nothing},    {112, Outcome::Deletes}, {600, Outcome::Opens},
      {0, Outcome::Nothing, false},  // deleting needs write permission
  };
  for (const Case& c : cases) {
    ComposerFixture f;
    // A second channel gives the swipe a row other than the open conversation to act on.
    doc::create_channel(f.doc, f.app->view.current_workspace, "", "c_other", "other",
                        doc::ChannelKind::Text);
    refresh_view(*f.app, f.doc);
    if (!c.may_write)
      f.app->permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
    push_hit_region(f.app->hit_regions, {0, 100, 300, 130}, hit::Channel{"c_other"});
    push_hit_region(f.app->hit_regions, {400, 0, 800, 800}, hit::Send{});
    f.event(PointerMoved{200, 110});
    f.event(PointerButton{PointerButtonKind::Primary, ElementState::Pressed});
    // The press only starts the drag, and the outcome waits for the release.
    ASSERT_TRUE(f.app->drag_state.has_value());
    EXPECT_EQ(f.app->view.current_conversation, f.conversation);  // nothing opened yet
    f.event(PointerMoved{c.release_x, 500});  // released elsewhere, even over another region
    f.event(PointerButton{PointerButtonKind::Primary, ElementState::Released});
    EXPECT_FALSE(f.app->drag_state.has_value());
    EXPECT_EQ(f.app->view.current_conversation,
              c.outcome == Outcome::Opens ? "c_other" : f.conversation)
        << "released at " << c.release_x;
    // Only a delete removes the channel; the other outcomes leave it findable.
    EXPECT_EQ(find_channel(*f.app, "c_other") == nullptr, c.outcome == Outcome::Deletes)
        << "released at " << c.release_x;
  }
}

TEST(InputEvents, SemanticActionsReachElementsByIdOnly) {
  using Kind = vesk_ui::SemanticActionKind;
  ComposerFixture f;
  // Both regions make their ids known elements, and the composer is reached through FocusMain.
  push_hit_region(f.app->hit_regions, {0, 0, 10, 10}, hit::FocusMain{});
  push_hit_region(f.app->hit_regions, {0, 0, 10, 10}, hit::JumpToLatest{});
  f.app->scroll_offset = 40;
  f.app->follow_latest = false;

  // Unknown ids are refused, including a context-menu item id while no menu is open.
  // Jump-to-latest also refuses the text-input activation, so the scroll offset stays untouched.
  EXPECT_FALSE(
      f.app->perform_semantic_action("chat.nothing", {Kind::ActivateAny, {}}, f.doc, f.ctx));
  EXPECT_FALSE(
      f.app->perform_semantic_action("context-menu:item:0", {Kind::ActivateAny, {}}, f.doc, f.ctx));
  EXPECT_FALSE(f.app->perform_semantic_action("chat.jump-to-latest", {Kind::ActivateTextInput, {}},
                                              f.doc, f.ctx));
  EXPECT_EQ(f.app->scroll_offset, 40);

  // The general activation jumps: the offset returns to 0 and the view follows the latest message
  // again.
  EXPECT_TRUE(f.app->perform_semantic_action("chat.jump-to-latest", {Kind::ActivateOther, {}},
                                             f.doc, f.ctx));
  EXPECT_EQ(f.app->scroll_offset, 0);
  EXPECT_TRUE(f.app->follow_latest);

  // A text edit of the composer becomes its draft.
  EXPECT_TRUE(f.app->perform_semantic_action("chat.composer", {Kind::ReplaceText, "said aloud"},
                                             f.doc, f.ctx));
  EXPECT_EQ(f.draft(f.conversation), "said aloud");
  EXPECT_EQ(f.app->composer.text(), "said aloud");
  // The composer element refuses this action kind and returns false.
  EXPECT_FALSE(
      f.app->perform_semantic_action("chat.composer", {static_cast<Kind>(3), {}}, f.doc, f.ctx));
}

// A text edit from assistive technology leaves the keyboard with the input the mode gives it,
// whichever inputs held it before (here all four, as no frame would leave them).
TEST(InputEvents, ASemanticTextEditLeavesTheKeyboardWithTheModesInput) {
  using Kind = vesk_ui::SemanticActionKind;
  struct Case {
    const char* element;
    std::function<void(ComposerFixture&)> mode;
    std::function<vesk_ui::TextInput&(ChatApp&)> input;
  };
  // Each case names an element, a function that enters the mode giving that element the keyboard,
  // and the input the action should edit.
  const Case cases[] = {
      {"chat.rename",
       [](ComposerFixture& f) {
         f.app->rename_target = RenameTarget{RenameTarget::Kind::Conversation, f.conversation};
       },
       [](ChatApp& app) -> vesk_ui::TextInput& { return app.rename_input; }},
      {"chat.message-edit", [](ComposerFixture& f) { f.app->editing_message = "m_mine1"; },
       [](ChatApp& app) -> vesk_ui::TextInput& { return app.edit_input; }},
      {"chat.composer", [](ComposerFixture&) {},
       [](ChatApp& app) -> vesk_ui::TextInput& { return app.composer; }},
      {"chat.thread-composer", [](ComposerFixture& f) { f.open_thread("m_ann1"); },
       [](ChatApp& app) -> vesk_ui::TextInput& { return app.thread_composer; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    ComposerFixture f;
    c.mode(f);
    // All four focus regions are pushed in every case, so each element id exists whichever mode is
    // set.
    for (const HitTarget& target : {HitTarget{hit::FocusRename{}}, HitTarget{hit::FocusEdit{}},
                                    HitTarget{hit::FocusMain{}}, HitTarget{hit::FocusThread{}}}) {
      push_hit_region(f.app->hit_regions, {0, 0, 10, 10}, target);
    }
    // Every input is forced into focus first, so the check below shows the action moved the
    // keyboard rather than finding it already in place.
    for (vesk_ui::TextInput* input :
         {&f.app->composer, &f.app->thread_composer, &f.app->edit_input, &f.app->rename_input}) {
      input->set_focused(true);
    }
    ASSERT_TRUE(
        f.app->perform_semantic_action(c.element, {Kind::ReplaceText, "spoken"}, f.doc, f.ctx));
    vesk_ui::TextInput& edited = c.input(*f.app);
    EXPECT_EQ(edited.text(), "spoken");
    for (vesk_ui::TextInput* input :
         {&f.app->composer, &f.app->thread_composer, &f.app->edit_input, &f.app->rename_input}) {
      // Only the edited input keeps focus; the other three lose it.
      EXPECT_EQ(input->focused(), input == &edited);
    }
  }
}

}  // namespace
}  // namespace chat::app
