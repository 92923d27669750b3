/*
 * Checks the accessibility tree that accessibility() builds from a ChatApp, and the semantic
 * elements it takes from the app's hit regions. Most tests push hit regions by hand, call
 * semantic_elements or accessibility, and compare labels, roles, states and rects. Element nodes
 * come first in the root, followed by the heading and the message list, then an open context menu.
 * Keys must match across frames, follow FNV-1a over their parts, and stay tied to message ids
 * rather than row positions. Synthetic nodes are addressed by a one-index path that can move the
 * keyboard focus.
 */
#include "app/shell/accessibility.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vesk_ui/shot_frame.hpp>

#include "app/chat_view.hpp"
#include "app/draw/window_layout.hpp"
#include "app/input/input_events.hpp"
#include "app/screenshot_scenes.hpp"
#include "app/shell/semantic_elements.hpp"
#include "composer_test_support.hpp"
#include "doc/message_writers.hpp"

namespace chat::app {
namespace {

namespace role = vesk_ui::access_role;
using vesk_ui::AccessNode;

// The demo window as screenshot mode draws it: Acme Design's #design-crit.
struct DemoFrame {
  // Rendering in the constructor means each test starts from a frame that is already synced, laid
  // out and drawn, so the rects the test reads come from a real layout.
  DemoFrame() { render(); }
  void render() {
    // The order is sync, then layout, then draw. Layout must return false here; because render
    // returns void, the ASSERT can return early from it.
    frame.sync(*app);
    ASSERT_FALSE(frame.layout(*app));
    frame.draw(*app);
  }
  // This member is declared before frame, so the app exists by the time the constructor body calls
  // render().
  std::unique_ptr<ChatApp> app = screenshot_app();
  vesk_ui::ShotFrame frame{vesk_ui::shot_theme({}), {1280, 800}};
};

// Searches only the direct children, not deeper levels, and returns the first child whose text
// matches exactly, or nullptr when none does.
const AccessNode* child_labelled(const AccessNode& parent, std::string_view text) {
  for (const AccessNode& child : parent.children) {
    if (child.text == text) return &child;
  }
  return nullptr;
}

// Like child_labelled, but matches the role. Only the first child with that role is found.
const AccessNode* child_with_role(const AccessNode& parent, std::uint8_t r) {
  for (const AccessNode& child : parent.children) {
    if (child.role == r) return &child;
  }
  return nullptr;
}

TEST(Accessibility, TheDemoWindowDescribesItsComposerButtonsHeadingAndMessages) {
  DemoFrame demo;
  // A cursor at offset 5 with no selection gives the collapsed range {5, 5} checked below.
  demo.app->composer.set_text_with_cursor("draft here", 5);
  const AccessNode root = accessibility(*demo.app);
  EXPECT_EQ(root.text, "Chat");
  EXPECT_EQ(root.role, role::kRoot);
  EXPECT_EQ(root.description, "Channels in the current Vesk workspace");

  const AccessNode* composer = child_labelled(root, "Message composer");
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->role, role::kTextInput);
  EXPECT_EQ(composer->value, "draft here");
  EXPECT_EQ(composer->selection, (std::pair<std::size_t, std::size_t>{5, 5}));
  // The element lies where the composer's text is, inside the bar that catches presses.
  EXPECT_EQ(composer->bounds.x0, demo.app->composer.rect().x0);
  EXPECT_EQ(composer->bounds.y1, demo.app->composer.rect().y1);

  const AccessNode* send = child_labelled(root, "Send message");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->role, role::kPushButton);
  EXPECT_EQ(send->state, 0);
  EXPECT_FALSE(send->value.has_value());
  EXPECT_NE(child_labelled(root, "Start or open call"), nullptr);

  const AccessNode* heading = child_with_role(root, role::kHeading);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text, "#design-crit");
  EXPECT_EQ(heading->heading_level, 1);
  EXPECT_FALSE(heading->description.empty());  // the topic
  EXPECT_EQ(heading->bounds.y0, header_rect(*demo.app).y0);

  const AccessNode* list = child_with_role(root, role::kList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text, "Messages");
  // Top-level messages only: the three replies to m_concept belong to its thread.
  std::size_t top_level = 0;
  // A message with no parent counts as top level; the negated bool adds 0 or 1.
  for (const doc::ChatMessage& m : demo.app->view.messages) top_level += !m.parent;
  ASSERT_EQ(list->children.size(), top_level);
  const AccessNode& first = list->children.front();
  EXPECT_EQ(first.role, role::kListItem);
  const doc::ChatMessage& m_open = demo.app->view.messages.front();
  // A row is labelled with the author's display name, then ": ", then the message text.
  EXPECT_EQ(first.text, find_person(*demo.app, m_open.author)->name + ": " + m_open.text);
  EXPECT_EQ(first.key, vesk_ui::access_key({m_open.id, "message"}));

  // The element nodes come first, in hit-list order, then the heading and the list.
  const std::vector<SemanticElement> elements = semantic_elements(*demo.app);
  ASSERT_EQ(root.children.size(), elements.size() + 2);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(root.children[i].text, elements[i].label);
    EXPECT_EQ(root.children[i].key, vesk_ui::access_key({elements[i].id}));
  }
  // Comparing addresses shows that the heading and the list found by role are the very nodes at
  // these two positions, right after the elements.
  EXPECT_EQ(&root.children[elements.size()], heading);
  EXPECT_EQ(&root.children[elements.size() + 1], list);
}

// Flattens the tree in preorder, each child followed by its own subtree. The root itself is left
// out.
std::vector<std::pair<std::string, std::uint64_t>> keyed_nodes(const AccessNode& node) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const AccessNode& child : node.children) {
    out.emplace_back(child.text, child.key);
    for (const auto& below : keyed_nodes(child)) out.push_back(below);
  }
  return out;
}

TEST(Accessibility, KeysStayTheSameAcrossFramesAndDifferBetweenNodes) {
  DemoFrame demo;
  const auto first = keyed_nodes(accessibility(*demo.app));
  demo.render();
  // Vector equality compares the order as well as each text and key, so a second identical frame
  // must give the same tree.
  EXPECT_EQ(keyed_nodes(accessibility(*demo.app)), first);
  std::vector<std::uint64_t> keys;
  for (const auto& [text, key] : first) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  // After sorting, any repeated key would sit next to its twin. adjacent_find returning end means
  // every key in the tree is distinct.
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());

  // A new message moves every row; the nodes of the others keep their keys.
  doc::NewMessage m;
  m.author = "u_maya";
  m.text = "one more thing";
  m.ts = 1782477000;
  // The message goes into the frame's document, and render() syncs it into the app before the tree
  // is read again.
  doc::insert_message(demo.frame.document(), "c_crit", "m_late", m);
  demo.render();
  const AccessNode after = accessibility(*demo.app);
  const AccessNode* list = child_with_role(after, role::kList);
  ASSERT_NE(list, nullptr);
  std::map<std::string, std::uint64_t> now;
  for (const AccessNode& node : list->children) now.emplace(node.text, node.key);
  for (const auto& [text, key] : first) {
    // Only list rows whose text holds ": " (message rows) are compared. Rows missing from the new
    // list are skipped.
    if (auto it = now.find(text); it != now.end() && text.find(": ") != std::string::npos) {
      EXPECT_EQ(it->second, key) << text;
    }
  }
  // The new row's key comes from its id and "message", not from its position in the list.
  EXPECT_EQ(now.at("Maya Chen: one more thing"), vesk_ui::access_key({"m_late", "message"}));
}

TEST(Accessibility, ElementKeysAreTheFnvHashOfTheirPartsEachClosedBy0xff) {
  // By hand: FNV-1a over "a" 0xff "b" 0xff.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // Each byte is XORed in and then multiplied by the FNV prime. The 0xff after every part is why
  // {"ab"} hashes "ab" 0xff while {"a","b"} hashes "a" 0xff "b" 0xff, and why {"ab",""} hashes
  // "ab" 0xff 0xff.
  for (unsigned char byte : {'a', '\xff', 'b', '\xff'}) {
    h ^= byte;
    h *= 0x100000001b3ULL;
  }
  EXPECT_EQ(vesk_ui::access_key({"a", "b"}), h);
  EXPECT_NE(vesk_ui::access_key({"ab"}), vesk_ui::access_key({"a", "b"}));
  EXPECT_NE(vesk_ui::access_key({"a", "b"}), vesk_ui::access_key({"ab", ""}));
}

TEST(Accessibility, LabelsRolesAndStatesFollowTheWindowState) {
  testing::ComposerFixture f;  // the first-run workspace: #general, the Lounge voice channel
  ChatApp& app = *f.app;
  const std::string general = f.conversation;
  std::string lounge;
  // Ends with the id of the last voice conversation in the view, if there is one.
  for (const doc::Channel& c : app.view.conversations) {
    if (c.kind == doc::ChannelKind::Voice) lounge = c.id;
  }
  ASSERT_FALSE(lounge.empty());
  // The unread count is set directly on the view, so it shows in the voice row's and the inbox's
  // labels.
  for (doc::Channel& c : app.view.conversations) {
    if (c.id == lounge) c.unread = 3;
  }
  app.call.muted = true;
  for (doc::ChatMessage& m : app.view.messages) {
    if (m.id == "m_mine1") m.reactions = {{"👍", {"u_ann"}}, {"🎉", {"u_ann", "u_local"}}};
  }
  // One hit target with the inbox flag, and the label, role and state its single element must get.
  struct Case {
    const char* what;
    HitTarget target;
    bool inbox;
    std::string label;
    std::uint8_t role, state;
  };
  const std::vector<Case> cases = {
      {"open text conversation", hit::Channel{general}, false, "# general", role::kListItem, 1},
      {"voice conversation with unread", hit::VoiceChannel{lounge}, false, "🔊 Lounge, 3 unread",
       role::kListItem, 0},
      {"the inbox names the workspace", hit::Channel{general}, true, "# general, from My Workspace",
       role::kListItem, 1},
      {"a conversation that is gone", hit::Channel{"c_gone"}, true, "# , from Vesk workspace",
       role::kListItem, 0},
      {"inbox with unread", hit::Inbox{}, true, "Inbox, 3 unread", role::kSelectableItem, 1},
      {"current workspace", hit::CurrentContext{}, false,
       "My Workspace channels, current workspace", role::kSelectableItem, 1},
      {"a category not in the view", hit::CategoryToggle{"cat_gone"}, false, "Collapse category",
       role::kToggleButton, 1},
      {"a reaction of others", hit::Reaction{"m_mine1", "👍"}, false, "Add 👍 reaction",
       role::kSelectableItem, 0},
      {"my own reaction", hit::Reaction{"m_mine1", "🎉"}, false, "Remove 🎉 reaction",
       role::kSelectableItem, 1},
      {"a muted microphone", hit::CallMute{}, false, "Mute microphone", role::kToggleButton, 1},
      {"a file under a folder", hit::AttachPick{"shots/day one.png"}, false, "Attach day one.png",
       role::kPushButton, 0},
      {"a bare file", hit::AttachPick{"notes.txt"}, false, "Attach notes.txt", role::kPushButton,
       0},
      {"rename box", hit::FocusRename{}, false, "Rename field", role::kTextField, 0},
  };
  // Each case clears the regions and pushes one region, so exactly one element comes out. Its rect
  // must keep the pushed x1 of 110.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.inbox_view = c.inbox;
    app.hit_regions.clear();
    push_hit_region(app.hit_regions, {10, 20, 110, 50}, c.target);
    const std::vector<SemanticElement> elements = semantic_elements(app);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].label, c.label);
    EXPECT_EQ(elements[0].role, c.role);
    EXPECT_EQ(elements[0].state, c.state);
    EXPECT_EQ(elements[0].rect.x1, 110);
  }
}

TEST(Accessibility, OnlyTheFirstRegionOfAnIdAndNoControlRegionsBecomeElements) {
  testing::ComposerFixture f;
  ChatApp& app = *f.app;
  // A full-window Dismiss region is not a control, so it yields no element.
  push_hit_region(app.hit_regions, {0, 0, 1280, 800}, hit::Dismiss{});
  EXPECT_TRUE(semantic_elements(app).empty());
  // Tab with nothing to reach clears the keyboard focus.
  app.access_focus = 2;
  f.key(vesk_ui::NamedKey::Tab);
  EXPECT_EQ(app.access_focus, std::nullopt);

  // MessageMenu and CallDragHandle give no elements. Of the two Send regions only the first (x0 5)
  // is kept, and of the two AddReaction regions for m_mine1 only the first (y0 60).
  push_hit_region(app.hit_regions, {0, 0, 10, 10}, hit::MessageMenu{"m_mine1"});
  push_hit_region(app.hit_regions, {0, 0, 10, 10}, hit::CallDragHandle{});
  push_hit_region(app.hit_regions, {5, 5, 50, 50}, hit::Send{});
  push_hit_region(app.hit_regions, {60, 5, 90, 50}, hit::Send{});
  push_hit_region(app.hit_regions, {0, 60, 10, 70}, hit::AddReaction{"m_mine1", {1, 2}});
  push_hit_region(app.hit_regions, {0, 80, 10, 90}, hit::AddReaction{"m_mine1", {3, 4}});
  const std::vector<SemanticElement> elements = semantic_elements(app);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].label, "Send message");
  EXPECT_EQ(elements[0].rect.x0, 5);
  EXPECT_EQ(elements[1].label, "Add reaction");
  EXPECT_EQ(elements[1].rect.y0, 60);
}

TEST(Accessibility, SyntheticNodesAreReachedByAPathOfOneIndex) {
  testing::ComposerFixture f;
  ChatApp& app = *f.app;
  push_hit_region(app.hit_regions, {5, 5, 50, 50}, hit::Send{});
  push_hit_region(app.hit_regions, {60, 5, 90, 50}, hit::JumpToLatest{});
  // With two elements, {1} reaches the second, {2} is past the end, {1, 0} is deeper than one
  // index, and {} is empty. Every path except {1} gives nullopt.
  const std::array<std::size_t, 1> second{1};
  const std::array<std::size_t, 1> beyond{2};
  const std::array<std::size_t, 2> deeper{1, 0};
  EXPECT_EQ(synthetic_accessibility_rect(app, second)->x0, 60);
  EXPECT_EQ(synthetic_accessibility_rect(app, beyond), std::nullopt);
  EXPECT_EQ(synthetic_accessibility_rect(app, deeper), std::nullopt);
  EXPECT_EQ(synthetic_accessibility_rect(app, {}), std::nullopt);

  // A failed focus leaves access_focus unset.
  EXPECT_FALSE(focus_synthetic_accessibility(app, deeper));
  EXPECT_FALSE(focus_synthetic_accessibility(app, beyond));
  EXPECT_EQ(app.access_focus, std::nullopt);
  EXPECT_TRUE(focus_synthetic_accessibility(app, second));
  // Index 1 is the JumpToLatest element, which is why Enter below turns follow_latest on.
  EXPECT_EQ(app.access_focus, 1u);
  const AccessNode root = accessibility(app);
  EXPECT_FALSE(root.children[0].focused);
  EXPECT_TRUE(root.children[1].focused);
  // Enter then activates the focused element, as after Tab.
  f.key(vesk_ui::NamedKey::Enter);
  EXPECT_TRUE(app.follow_latest);
}

TEST(Accessibility, TheInboxViewSaysSoAndAnOpenMenuComesLast) {
  testing::ComposerFixture f;
  ChatApp& app = *f.app;
  app.inbox_view = true;
  app.context_menu = vesk_ui::ContextMenu({vesk_ui::ContextMenuItem::plain("Rename")});
  // With the menu open, its node is appended after all other children, and its items become that
  // node's children.
  app.context_menu->open_at(100, 100);
  const AccessNode root = accessibility(app);
  EXPECT_EQ(root.description, "Inbox: conversations across Vesk workspaces");
  ASSERT_FALSE(root.children.empty());
  EXPECT_EQ(root.children.back().text, "Context menu");
  EXPECT_EQ(root.children.back().children.at(0).text, "Rename");
}

}  // namespace
}  // namespace chat::app
