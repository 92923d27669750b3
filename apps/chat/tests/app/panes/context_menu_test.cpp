// Context menus through the window's real road: a secondary press on a region of a drawn frame
// opens the menu of what lies there, and the item chosen (by pointer, keyboard or semantic
// action) dispatches its action into the document or changes the view.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/chat_view.hpp"
#include "app/panes/context_menus.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/readers.hpp"
#include "drawn_window_fixture.hpp"

namespace chat::app {
namespace {

using testing::DrawnWindow;
using vesk_ui::PointerButtonKind;
using K = doc::ChannelKind;

// A workspace of two categories; the shown conversation holds a message of the local user and
// one of someone else.
class MenuWindow : public DrawnWindow {
 public:
  // Builds cat_a holding c_one, c_two and c_three at orders 0, 1 and 2, and cat_b holding c_b at
  // order 0. Both messages go into c_one, the shown conversation, and render draws a frame so that
  // regions exist for open_menu_on.
  MenuWindow() {
    testing::workspace(doc(), "w", "Work");
    doc::put_category(doc(), "cat_a", "w", "Alpha", 0);
    doc::put_category(doc(), "cat_b", "w", "Beta", 1);
    doc::put_channel(doc(), "c_one", "w", "cat_a", "one", "", K::Text, 0);
    doc::put_channel(doc(), "c_two", "w", "cat_a", "two", "", K::Text, 1);
    doc::put_channel(doc(), "c_three", "w", "cat_a", "three", "", K::Text, 2);
    doc::put_channel(doc(), "c_b", "w", "cat_b", "bee", "", K::Text, 0);
    add("m_ann", "u_ann", "hello from Ann");
    add("m_mine", "u_local", "my own words");
    app->view.current_workspace = "w";
    app->view.current_conversation = "c_one";
    render();
  }
  void add(const std::string& id, const std::string& author, const std::string& text) {
    doc::NewMessage m;
    m.author = author;
    // Both messages share one timestamp; the tests look them up by id, not by time.
    m.ts = 1782400000;
    m.text = text;
    doc::insert_message(doc(), "c_one", id, m);
  }

  // A secondary press on the region of `target`; the labels of the menu it opened.
  std::vector<std::string> open_menu_on(const HitTarget& target) {
    // Presses the middle of the target's region in the last drawn frame. The list is empty when no
    // menu opened.
    press(PointerButtonKind::Secondary, testing::middle(region(target)));
    std::vector<std::string> labels;
    if (app->context_menu) {
      for (const auto& item : app->context_menu->items()) labels.push_back(item.label);
    }
    return labels;
  }
  bool choose(std::size_t item) {
    // Chooses through ActivateAny on the item's element id, the semantic path, with no pointer
    // geometry involved.
    return app->perform_semantic_action(vesk_ui::ContextMenu::item_element_id(item),
                                        {vesk_ui::SemanticActionKind::ActivateAny, {}}, doc(), ctx);
  }
  // The variant name of the last action dispatched, or "" when none was.
  std::string last_action() const {
    const auto& last = app->actions.last_action();
    if (!last) return "";
    // The payload is a JSON object whose first key is the action's variant name, such as
    // "DeleteChannel".
    const nlohmann::json json = nlohmann::json::parse(last->payload_text());
    return json.begin().key();
  }
  std::optional<doc::Channel> stored_channel(const std::string& id) {
    return first_with_id(doc::list_channels(doc()), id);
  }
  std::optional<doc::Category> stored_category(const std::string& id) {
    return first_with_id(doc::list_categories(doc()), id);
  }
  std::optional<doc::ChatMessage> stored_message(const std::string& id) {
    return first_with_id(doc::load_messages(doc(), "c_one"), id);
  }

 private:
  // Takes the records by value so the match can be moved out.
  template <typename Record>
  static std::optional<Record> first_with_id(std::vector<Record> records, const std::string& id) {
    for (Record& r : records) {
      if (r.id == id) return std::move(r);
    }
    return std::nullopt;
  }
};

// Labels in menu order; each case's item index points into these lists.
const std::vector<std::string> kConversationMenu = {"Delete", "Archive / unarchive", "Rename",
                                                    "Move up", "Move down"};
const std::vector<std::string> kCategoryMenu = {"New text channel", "New voice channel", "Rename",
                                                "Collapse / expand", "Delete"};
const std::vector<std::string> kMessageMenu = {"Edit message", "Pin / unpin", "Delete message"};
const std::vector<std::string> kWorkspaceMenu = {"New category"};

TEST(ContextMenu, EachCommandReachesItsAction) {
  struct Case {
    const char* what;
    HitTarget clicked;
    const std::vector<std::string>& menu;
    std::size_t item;
    // "" also means the last action must stay what it was before the choice.
    std::string action;  // "" for a change of the view only
    std::function<void(MenuWindow&)> check;
  };
  const std::vector<Case> cases = {
      {"conversation: delete", hit::Channel{"c_two"}, kConversationMenu, 0, "DeleteChannel",
       [](MenuWindow& w) { EXPECT_FALSE(w.stored_channel("c_two")); }},
      {"conversation: deleting the shown one hands over to the workspace's first by order",
       hit::Channel{"c_one"}, kConversationMenu, 0, "DeleteChannel",
       [](MenuWindow& w) {
         EXPECT_FALSE(w.stored_channel("c_one"));
         // With c_one gone, the remaining orders are c_b 0, c_two 1 and c_three 2, so c_b becomes
         // current.
         EXPECT_EQ(w.app->view.current_conversation, "c_b");
       }},
      {"conversation: archive", hit::Channel{"c_two"}, kConversationMenu, 1, "ArchiveChannel",
       [](MenuWindow& w) { EXPECT_TRUE(w.stored_channel("c_two")->archived); }},
      {"conversation: rename opens the box with the name", hit::Channel{"c_two"}, kConversationMenu,
       2, "",
       [](MenuWindow& w) {
         // Rename dispatches nothing; it opens the box pre-filled with the current name.
         EXPECT_EQ(w.app->rename_target, (RenameTarget{RenameTarget::Kind::Conversation, "c_two"}));
         EXPECT_EQ(w.app->rename_input.text(), "two");
       }},
      {"conversation: move up", hit::Channel{"c_two"}, kConversationMenu, 3, "ReorderChannel",
       [](MenuWindow& w) { EXPECT_LT(w.stored_channel("c_two")->order, 1u); }},
      {"conversation: move down", hit::Channel{"c_two"}, kConversationMenu, 4, "ReorderChannel",
       [](MenuWindow& w) { EXPECT_GT(w.stored_channel("c_two")->order, 1u); }},
      {"category: new text channel, named in the rename box", hit::CategoryToggle{"cat_b"},
       kCategoryMenu, 0, "CreateChannel",
       [](MenuWindow& w) {
         ASSERT_TRUE(w.app->rename_target.has_value());
         // The new channel's id is the rename target, so the channel opens straight into the
         // rename box.
         const std::optional<doc::Channel> made = w.stored_channel(w.app->rename_target->id);
         ASSERT_TRUE(made);
         EXPECT_EQ(made->category, "cat_b");
         EXPECT_EQ(made->kind, K::Text);
         EXPECT_EQ(w.app->rename_input.text(), "new-channel");
       }},
      {"category: new voice channel", hit::CategoryToggle{"cat_b"}, kCategoryMenu, 1,
       "CreateChannel",
       [](MenuWindow& w) {
         ASSERT_TRUE(w.app->rename_target.has_value());
         const std::optional<doc::Channel> made = w.stored_channel(w.app->rename_target->id);
         ASSERT_TRUE(made);
         EXPECT_EQ(made->kind, K::Voice);
         EXPECT_EQ(made->name, "New Voice");
       }},
      {"category: rename", hit::CategoryToggle{"cat_b"}, kCategoryMenu, 2, "",
       [](MenuWindow& w) {
         EXPECT_EQ(w.app->rename_target, (RenameTarget{RenameTarget::Kind::Category, "cat_b"}));
         EXPECT_EQ(w.app->rename_input.text(), "Beta");
       }},
      {"category: collapse", hit::CategoryToggle{"cat_a"}, kCategoryMenu, 3, "SetCategoryCollapsed",
       [](MenuWindow& w) { EXPECT_TRUE(w.stored_category("cat_a")->collapsed); }},
      {"category: delete moves its conversations out", hit::CategoryToggle{"cat_b"}, kCategoryMenu,
       4, "DeleteCategory",
       [](MenuWindow& w) {
         EXPECT_FALSE(w.stored_category("cat_b"));
         // The category's conversations move to the category "" instead of being deleted with it.
         EXPECT_EQ(w.stored_channel("c_b")->category, "");
       }},
      {"the '+' of a category offers the category's menu", hit::AddChannel{"w", "cat_a"},
       kCategoryMenu, 3, "SetCategoryCollapsed",
       [](MenuWindow& w) { EXPECT_TRUE(w.stored_category("cat_a")->collapsed); }},
      {"message: edit", hit::MessageMenu{"m_mine"}, kMessageMenu, 0, "",
       [](MenuWindow& w) {
         EXPECT_EQ(w.app->editing_message, "m_mine");
         EXPECT_EQ(w.app->edit_input.text(), "my own words");
       }},
      {"message: pin", hit::MessageMenu{"m_mine"}, kMessageMenu, 1, "PinMessage",
       [](MenuWindow& w) { EXPECT_TRUE(w.stored_message("m_mine")->pinned); }},
      {"message: delete", hit::MessageMenu{"m_mine"}, kMessageMenu, 2, "DeleteMessage",
       [](MenuWindow& w) { EXPECT_FALSE(w.stored_message("m_mine")); }},
      {"anything else: a new category of the workspace", hit::Send{}, kWorkspaceMenu, 0,
       "CreateCategory",
       [](MenuWindow& w) {
         ASSERT_TRUE(w.app->rename_target.has_value());
         EXPECT_EQ(w.app->rename_target->kind, RenameTarget::Kind::Category);
         const std::optional<doc::Category> made = w.stored_category(w.app->rename_target->id);
         ASSERT_TRUE(made);
         EXPECT_EQ(made->workspace, "w");
         EXPECT_EQ(w.app->rename_input.text(), "New Category");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuWindow w;
    EXPECT_EQ(w.open_menu_on(c.clicked), c.menu);
    const std::string before = w.last_action();
    EXPECT_TRUE(w.choose(c.item));
    // Every choice closes the menu, whatever it did.
    EXPECT_FALSE(w.app->context_menu.has_value());
    // Captured beforehand so that a view-only command is checked to leave the last action
    // unchanged.
    EXPECT_EQ(c.action.empty() ? before : c.action, w.last_action());
    c.check(w);
  }
}

TEST(ContextMenu, AnItemIsChosenByPointerKeyboardOrSemanticAction) {
  struct Case {
    const char* how;
    std::function<void(MenuWindow&)> choose_archive;  // the second item
  };
  const std::vector<Case> cases = {
      {"pointer",
       [](MenuWindow& w) {
         // The second item's rect, in window coordinates, as the open menu laid it out.
         const auto item = w.app->context_menu->item_rect(1);
         w.press(PointerButtonKind::Primary, item->center());
       }},
      {"keyboard",
       [](MenuWindow& w) {
         // Two presses reach the second item, so the first press lands on the first item.
         w.key(vesk_ui::NamedKey::ArrowDown);
         w.key(vesk_ui::NamedKey::ArrowDown);
         w.key(vesk_ui::NamedKey::Enter);
       }},
      {"semantic action", [](MenuWindow& w) { EXPECT_TRUE(w.choose(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    MenuWindow w;
    ASSERT_EQ(w.open_menu_on(hit::Channel{"c_three"}), kConversationMenu);
    c.choose_archive(w);
    EXPECT_FALSE(w.app->context_menu.has_value());
    EXPECT_TRUE(w.stored_channel("c_three")->archived);
  }
}

TEST(ContextMenu, OpensOnlyOverARegionAndInsideTheWindow) {
  MenuWindow w;
  // Where no region lies, nothing opens.
  w.press(PointerButtonKind::Secondary, {-5, -5});
  EXPECT_FALSE(w.app->context_menu.has_value());
  // Near the window's bottom-right corner the menu is moved to stay inside.
  const HitRegion send = w.region(hit::Send{});
  // Just inside the send region's bottom-right corner, which lies near the window's own corner.
  w.press(PointerButtonKind::Secondary, {send.x1 - 1, send.y1 - 1});
  ASSERT_TRUE(w.app->context_menu.has_value());
  const vesk_ui::Rect menu = *w.app->context_menu->rect();
  EXPECT_LE(menu.x1, 1280);
  EXPECT_LE(menu.y1, 800);
  // The send button is no conversation, category or message, so the workspace's menu opens.
  EXPECT_EQ(w.app->context_menu->target, (MenuTarget{MenuTarget::Kind::Workspace, "w"}));
  // Items carry the visual codes of their commands.
  const auto& items = w.app->context_menu->items();
  ASSERT_EQ(items.size(), 1u);
  // The command's code is pinned as a raw value, and this item is not marked destructive.
  EXPECT_EQ(items[0].code, 0x12);
  EXPECT_FALSE(items[0].destructive);
}

TEST(ContextMenu, WithoutWritePermissionAChosenCommandDoesNothing) {
  MenuWindow w;
  w.open_menu_on(hit::Channel{"c_two"});
  // Permission is lowered after the menu opened, so the check happens when the item is chosen.
  w.app->permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
  const auto before = w.app->actions.last_action();
  // The choice still counts as handled and closes the menu, yet the channel stays and no action is
  // recorded.
  EXPECT_TRUE(w.choose(0));  // "Delete"
  EXPECT_FALSE(w.app->context_menu.has_value());
  EXPECT_TRUE(w.stored_channel("c_two"));
  EXPECT_EQ(w.app->actions.last_action(), before);
}

TEST(ContextMenu, TheConversationDeletedBeforeTheChoiceIsNotBroughtBack) {
  // Another change deletes the conversation while its menu is open; every command then acts on
  // nothing, and a rename box for it does not outlive the next frame.
  for (std::size_t item = 0; item < kConversationMenu.size(); ++item) {
    SCOPED_TRACE(kConversationMenu[item]);
    MenuWindow w;
    ASSERT_EQ(w.open_menu_on(hit::Channel{"c_two"}), kConversationMenu);
    // Deleted directly in the document, not through the menu.
    doc::delete_channel(w.doc(), "c_two");
    w.render();
    // The menu survives a render after the deletion, so the choice below still has items to act
    // on.
    ASSERT_TRUE(w.app->context_menu.has_value());
    EXPECT_TRUE(w.choose(item));
    // The next frame drops a rename box whose target no longer exists.
    w.render();
    EXPECT_FALSE(w.stored_channel("c_two"));
    EXPECT_FALSE(w.app->rename_target.has_value());
    // Typing reaches the composer again.
    w.type("x");
    // Focus went back to the composer, so no dead rename box swallows the keys.
    EXPECT_EQ(w.app->composer.text(), "x");
  }
}

}  // namespace
}  // namespace chat::app
