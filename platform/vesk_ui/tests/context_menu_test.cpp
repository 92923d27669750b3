/*
 * Checks the context menu end to end: its items and flags, placement with and without clamping,
 * keys and pointer input, semantic actions by element id, the accessibility tree and the painted
 * pixels. Each test builds a fresh three-item menu with menu_of_three and opens it with open_at or
 * open_at_clamped. It then feeds input through handle_event or perform_semantic_action and reads
 * the returned ContextMenuResponse together with is_open, highlighted, rect and item_rect. A menu
 * has no rectangle, takes no input and draws nothing until it is opened, and choosing an item
 * closes it.
 */
#include "vesk_ui/context_menu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace vesk_ui {
namespace {

// Builds Delete (destructive), Archive / unarchive and Rename in that order. Only the first item
// is given an explicit code, so the other two keep kFreshCode, which the first test checks.
ContextMenu menu_of_three() {
  ContextMenu menu({ContextMenuItem::destructive_item("Delete"),
                    ContextMenuItem::plain("Archive / unarchive"),
                    ContextMenuItem::plain("Rename")});
  menu.items()[0].code = 0x4e;
  return menu;
}

InputEvent press_key(NamedKey k) {
  return KeyEvent{k};
}
// With no arguments this is a primary press, the press that chooses the hovered item.
InputEvent click(PointerButtonKind button = PointerButtonKind::Primary,
                 ElementState state = ElementState::Pressed) {
  return PointerButton{button, state};
}

TEST(ContextMenuItems, CarryLabelDestructiveFlagAndAFreshCodeUntilGivenOne) {
  ContextMenu menu = menu_of_three();
  ASSERT_EQ(menu.items().size(), 3u);
  EXPECT_EQ(menu.items()[0].label, "Delete");
  EXPECT_TRUE(menu.items()[0].destructive);
  EXPECT_EQ(menu.items()[0].code, 0x4e);
  EXPECT_FALSE(menu.items()[1].destructive);
  EXPECT_EQ(menu.items()[1].code, ContextMenuItem::kFreshCode);
  EXPECT_EQ(ContextMenuItem::kFreshCode, 0xff);
  // add_item appends after the existing items.
  menu.add_item(ContextMenuItem::plain("Move up"));
  EXPECT_EQ(menu.items().back().label, "Move up");
  // A menu that was never opened is closed and has no rectangle or node.
  EXPECT_FALSE(menu.is_open());
  EXPECT_EQ(menu.rect(), std::nullopt);
  EXPECT_EQ(menu.accessibility(), std::nullopt);
}

TEST(ContextMenuPlacement, OpensAtThePointAndIsKeptInsideTheBounds) {
  const Rect window{0, 0, 1280, 800};
  // Opening at the origin measures the menu's natural size. Every clamped case below expects this
  // same width and height, so clamping only moves the card and never resizes it.
  ContextMenu probe = menu_of_three();
  probe.open_at(0, 0);
  const double w = probe.rect()->width(), h = probe.rect()->height();
  ASSERT_GT(w, 100);
  // The card is taller than 60 for its three rows.
  ASSERT_GT(h, 3 * 20);
  struct Case {
    const char* name;
    float x, y;
    Rect bounds;
    double want_x0, want_y0;
  };
  // Clamping pulls the top-left back so the card ends at the far edge of the bounds: opened at x
  // 1270 in a 1280-wide window, x0 becomes 1280 - w. Where the bounds are smaller than the menu,
  // as with {60, 70, 100, 100}, the top-left goes to the corner of the bounds, (60, 70), and the
  // card overhangs to the right and below.
  for (const Case& c : std::vector<Case>{
           {"inside", 100, 120, window, 100, 120},
           {"right edge", 1270, 120, window, 1280 - w, 120},
           {"bottom edge", 300, 790, window, 300, 800 - h},
           {"corner", 1279, 799, window, 1280 - w, 800 - h},
           {"left of offset bounds", 10, 10, {50, 40, 600, 500}, 50, 40},
           {"bounds smaller than the menu", 90, 90, {60, 70, 100, 100}, 60, 70},
           {"exactly fitting", static_cast<float>(1280 - w), static_cast<float>(800 - h), window,
            1280 - w, 800 - h},
       }) {
    SCOPED_TRACE(c.name);
    ContextMenu menu = menu_of_three();
    menu.open_at_clamped(c.x, c.y, c.bounds);
    ASSERT_TRUE(menu.is_open());
    Rect r = *menu.rect();
    EXPECT_NEAR(r.x0, c.want_x0, 1e-3);
    EXPECT_NEAR(r.y0, c.want_y0, 1e-3);
    // The size must match to 1e-9, while the position only needs to match to 1e-3.
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
  }
  // open_at keeps the point even where the menu runs out of the window.
  ContextMenu menu = menu_of_three();
  menu.open_at(1270, 790);
  EXPECT_EQ(menu.rect()->x0, 1270);
  EXPECT_EQ(menu.rect()->y0, 790);
  // Items stack inside the menu, in order, without overlapping.
  for (std::size_t i = 0; i < 3; ++i) {
    Rect item = *menu.item_rect(i);
    EXPECT_GE(item.x0, menu.rect()->x0);
    EXPECT_LE(item.y1, menu.rect()->y1);
    if (i > 0) {
      // Each row starts at or below the bottom of the row before it.
      EXPECT_GE(item.y0, menu.item_rect(i - 1)->y1);
    }
  }
  // An index past the last item has no rectangle.
  EXPECT_EQ(menu.item_rect(3), std::nullopt);
}

// One scripted key sequence. chosen is the last index any response reported; open and highlighted
// are the state after the final key.
struct KeyCase {
  const char* name;
  std::vector<NamedKey> keys;
  std::optional<std::size_t> chosen;
  bool open;
  std::optional<std::size_t> highlighted;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class ContextMenuKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ContextMenuKeys, MoveTheHighlightChooseAndClose) {
  const KeyCase& c = GetParam();
  ContextMenu menu = menu_of_three();
  menu.open_at(10, 10);
  std::optional<std::size_t> chosen;
  for (NamedKey k : c.keys) {
    ContextMenuResponse r = menu.handle_event(press_key(k));
    EXPECT_TRUE(r.consumed);
    // Each response's open flag mirrors the menu's state right after that key.
    EXPECT_EQ(r.open, menu.is_open());
    // Later choices overwrite earlier ones. Keys that choose nothing leave the last choice as it
    // was.
    if (r.chosen) chosen = r.chosen;
  }
  EXPECT_EQ(chosen, c.chosen);
  EXPECT_EQ(menu.is_open(), c.open);
  EXPECT_EQ(menu.highlighted(), c.highlighted);
}

// The highlight starts empty. ArrowUp from nothing goes to the last index (2), ArrowDown wraps at
// either end, and Home and End jump to the ends. Enter or Space with an item highlighted chooses
// it, closes the menu and clears the highlight. With nothing highlighted, Enter is consumed but
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, ContextMenuKeys,
    ::testing::Values(
        KeyCase{"DownDownEnterChoosesTheSecond",
                {NamedKey::ArrowDown, NamedKey::ArrowDown, NamedKey::Enter},
                1,
                false,
                {}},
        KeyCase{"UpFromNothingHighlightsTheLast", {NamedKey::ArrowUp}, {}, true, 2},
        KeyCase{
            "DownWrapsFromTheLastToTheFirst", {NamedKey::End, NamedKey::ArrowDown}, {}, true, 0},
        KeyCase{"UpWrapsFromTheFirstToTheLast", {NamedKey::Home, NamedKey::ArrowUp}, {}, true, 2},
        KeyCase{"SpaceChoosesLikeEnter", {NamedKey::ArrowUp, NamedKey::Space}, 2, false, {}},
        KeyCase{"EnterWithNothingHighlightedChoosesNothing", {NamedKey::Enter}, {}, true, {}},
        KeyCase{
            "EscapeClosesWithoutAChoice", {NamedKey::ArrowDown, NamedKey::Escape}, {}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContextMenuKeysOther, ReleasesIgnoredKeysTextAndWheelAreNotTheMenus) {
  ContextMenu menu = menu_of_three();
  menu.open_at(10, 10);
  // None of these belongs to the menu: a key release, an Enter press whose third field is true,
  // Tab, the character "a", text input and wheel scrolling. Each is left unconsumed, chooses
  // nothing and leaves the menu open with no highlight.
  for (const InputEvent& e : std::vector<InputEvent>{
           KeyEvent{NamedKey::ArrowDown, ElementState::Released},
           KeyEvent{NamedKey::Enter, ElementState::Pressed, true},
           KeyEvent{NamedKey::Tab},
           KeyEvent{std::string("a")},
           TextEvent{"a"},
           WheelEvent{WheelEvent::Unit::Lines, 0, 3},
       }) {
    ContextMenuResponse r = menu.handle_event(e);
    EXPECT_FALSE(r.consumed);
    EXPECT_FALSE(r.chosen.has_value());
    EXPECT_TRUE(r.open);
  }
  EXPECT_EQ(menu.highlighted(), std::nullopt);
  // A character key whose text is a blank chooses like Enter.
  menu.handle_event(KeyEvent{NamedKey::ArrowDown});
  ContextMenuResponse r = menu.handle_event(KeyEvent{std::string(" ")});
  EXPECT_EQ(r.chosen, 0u);
  // A closed menu takes nothing.
  r = menu.handle_event(KeyEvent{NamedKey::ArrowDown});
  EXPECT_FALSE(r.consumed);
  EXPECT_FALSE(r.open);
}

TEST(ContextMenuPointer, HoverHighlightsAPressChoosesAndAPressOutsideCloses) {
  // The pointer position passed in is the item centre times the scale. handle_event must divide by
  // the scale it is given to land on item 1 at both 1.0 and 1.5.
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    ContextMenu menu = menu_of_three();
    menu.open_at(200, 100);
    Point second = menu.item_rect(1)->center();
    ContextMenuResponse r =
        menu.handle_event(PointerMoved{second.x * scale, second.y * scale}, scale);
    EXPECT_TRUE(r.consumed);
    EXPECT_EQ(menu.highlighted(), 1u);
    // The opening secondary button's release, and other buttons, over the menu choose nothing.
    r = menu.handle_event(click(PointerButtonKind::Secondary, ElementState::Released), scale);
    EXPECT_TRUE(r.consumed);
    r = menu.handle_event(click(PointerButtonKind::Secondary), scale);
    EXPECT_TRUE(r.consumed);
    EXPECT_FALSE(r.chosen.has_value());
    EXPECT_TRUE(menu.is_open());
    // The default primary press chooses the hovered item 1, closes the menu and drops its
    // rectangle.
    r = menu.handle_event(click(), scale);
    EXPECT_TRUE(r.consumed);
    EXPECT_EQ(r.chosen, 1u);
    EXPECT_FALSE(r.open);
    EXPECT_FALSE(menu.is_open());
    EXPECT_EQ(menu.rect(), std::nullopt);
  }

  struct Case {
    const char* name;
    PointerButtonKind button;
  };
  for (const Case& c : std::vector<Case>{{"primary", PointerButtonKind::Primary},
                                         {"secondary", PointerButtonKind::Secondary}}) {
    SCOPED_TRACE(c.name);
    ContextMenu menu = menu_of_three();
    menu.open_at(200, 100);
    // Moving off the menu is not the menu's and clears the hover.
    ContextMenuResponse r = menu.handle_event(PointerMoved{menu.item_rect(0)->center().x, 100.5});
    EXPECT_TRUE(r.consumed);  // the menu's padding is still the menu
    EXPECT_EQ(menu.highlighted(), std::nullopt);
    // (150, 300) lies left of and below the card, so the move is not the menu's.
    r = menu.handle_event(PointerMoved{150, 300});
    EXPECT_FALSE(r.consumed);
    r = menu.handle_event(click(c.button));
    // The press dismisses the menu but is left to the window (a secondary press there opens
    // the next menu).
    EXPECT_FALSE(r.consumed);
    EXPECT_FALSE(r.chosen.has_value());
    EXPECT_FALSE(r.open);
  }

  // A press right where the menu opened, before any move, lands on its edge, not an item.
  ContextMenu menu = menu_of_three();
  menu.open_at(200, 100);
  // The pointer was never moved, so the press lands at the opening point (200, 100), which is on
  // the card's corner.
  ContextMenuResponse r = menu.handle_event(click());
  EXPECT_TRUE(r.consumed);
  EXPECT_FALSE(r.chosen.has_value());
  EXPECT_TRUE(r.open);
}

TEST(ContextMenuActions, ItemIdsChooseByIndexAndAnythingElseIsRefused) {
  // An item's element id is the prefix followed by its decimal index.
  EXPECT_EQ(ContextMenu::item_element_id(2), "context-menu:item:2");
  struct Case {
    std::string id;
    SemanticActionKind kind;
    std::optional<std::size_t> chosen;
  };
  // Only ActivateAny and ActivateOther on the prefix followed by a plain decimal index of an
  // existing item (0 to 2) choose anything. Every other case is refused: other action kinds, index
  // 3, an empty, negative, trailing-character, space-led or overflowing number, and a foreign id.
  for (const Case& c : std::vector<Case>{
           {"context-menu:item:0", SemanticActionKind::ActivateAny, 0},
           {"context-menu:item:2", SemanticActionKind::ActivateOther, 2},
           {"context-menu:item:1", SemanticActionKind::ActivateTextInput, {}},
           {"context-menu:item:1", SemanticActionKind::ReplaceText, {}},
           {"context-menu:item:3", SemanticActionKind::ActivateAny, {}},
           {"context-menu:item:", SemanticActionKind::ActivateAny, {}},
           {"context-menu:item:-1", SemanticActionKind::ActivateAny, {}},
           {"context-menu:item:1x", SemanticActionKind::ActivateAny, {}},
           {"context-menu:item: 1", SemanticActionKind::ActivateAny, {}},
           {"context-menu:item:99999999999999999999999", SemanticActionKind::ActivateAny, {}},
           {"Send", SemanticActionKind::ActivateAny, {}},
       }) {
    SCOPED_TRACE(c.id + " kind " + std::to_string(static_cast<int>(c.kind)));
    ContextMenu menu = menu_of_three();
    menu.open_at(10, 10);
    ContextMenuResponse r = menu.perform_semantic_action(c.id, SemanticAction{c.kind, {}});
    EXPECT_EQ(r.chosen, c.chosen);
    // A refused action is left unconsumed and keeps the menu open. A choice is consumed and closes
    // the menu.
    EXPECT_EQ(r.consumed, c.chosen.has_value());
    EXPECT_EQ(r.open, !c.chosen.has_value());
    EXPECT_EQ(menu.is_open(), !c.chosen.has_value());
  }
  // A menu that was never opened refuses even a valid id.
  ContextMenu closed = menu_of_three();
  ContextMenuResponse r =
      closed.perform_semantic_action("context-menu:item:0", {SemanticActionKind::ActivateAny, {}});
  EXPECT_FALSE(r.consumed);
  EXPECT_FALSE(r.chosen.has_value());
}

TEST(ContextMenuAccess, DescribesTheMenuAndItsItemsWithStableDistinctKeys) {
  ContextMenu menu = menu_of_three();
  menu.open_at(40, 50);
  // ArrowDown highlights item 0, which the node must report as focused.
  menu.handle_event(KeyEvent{NamedKey::ArrowDown});
  std::optional<AccessNode> node = menu.accessibility();
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->role, access_role::kMenu);
  EXPECT_EQ(node->bounds.x0, 40);
  ASSERT_EQ(node->children.size(), 3u);
  // The set is seeded with the menu's own key, so a final size of 4 shows that the menu and all
  // three items have different keys.
  std::set<std::uint64_t> keys{node->key};
  for (std::size_t i = 0; i < 3; ++i) {
    const AccessNode& item = node->children[i];
    EXPECT_EQ(item.text, menu.items()[i].label);
    EXPECT_EQ(item.role, access_role::kMenuItem);
    EXPECT_EQ(item.focused, i == 0);
    EXPECT_EQ(item.bounds.y0, menu.item_rect(i)->y0);
    keys.insert(item.key);
  }
  EXPECT_EQ(keys.size(), 4u);
  // The same menu opened elsewhere keeps its keys.
  menu.open_at(300, 300);
  EXPECT_EQ(menu.accessibility()->children[1].key, node->children[1].key);
}

TEST(ContextMenuDraw, PaintsTheCardTheHighlightAndDestructiveLabelsInsideTheBounds) {
  Theme theme = Theme::dark();
  Scene scene(480, 260);
  TextRenderer text;
  // The transform is the identity, so the count helper can use menu coordinates directly as pixel
  // coordinates.
  DrawCtx ctx{Affine::identity(), 1.0, {}};
  scene.clear(theme.window_bg);
  ContextMenu menu = menu_of_three();
  // A fourth item whose label is wider than the card, used to check that it is clipped.
  menu.add_item(ContextMenuItem::plain("A label far too long to fit inside the menu's width"));
  Rect bounds{0, 0, 480, 260};
  // Opening at x 300 in 480-wide bounds has to be clamped for the card to fit, which the check on
  // card.x1 confirms.
  menu.open_at_clamped(300, 40, bounds);
  // Hovers item 1 so its highlight tint gets painted.
  menu.handle_event(PointerMoved{menu.item_rect(1)->center().x, menu.item_rect(1)->center().y});
  menu.draw(scene, bounds, text, theme, ctx);
  // Writes the frame to the temp directory so it can be looked at by hand.
  scene.write_png(testing::TempDir() + "context_menu.png");

  // Colour distance is the largest single-channel difference.
  auto distance = [](Color a, Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
  };
  // Counts the pixels inside r that satisfy pred, with coordinates truncated to int.
  auto count = [&](const Rect& r, auto pred) {
    int n = 0;
    for (int y = static_cast<int>(r.y0); y < static_cast<int>(r.y1); ++y) {
      for (int x = static_cast<int>(r.x0); x < static_cast<int>(r.x1); ++x)
        n += pred(scene.pixel(x, y));
    }
    return n;
  };
  Rect card = *menu.rect();
  EXPECT_LE(card.x1, bounds.x1);
  // The card's ground, the hover tint on the second row, and red ink on the destructive row.
  EXPECT_LT(distance(scene.pixel(static_cast<int>(card.x1) - 3, static_cast<int>(card.center().y)),
                     theme.popover_bg),
            0.03f);
  Rect hovered = *menu.item_rect(1);
  // The expected hover colour is the accent at 0.22 alpha composited over the popover background.
  Color tint = composite_over(theme.accent.with_alpha(0.22f), theme.popover_bg);
  EXPECT_GT(count(hovered, [&](Color c) { return distance(c, tint) < 0.03f; }), 200);
  // A pixel counts as red ink when red is strong and green and blue are both weak.
  auto reddish = [&](Color c) { return c.r > 0.6f && c.g < 0.45f && c.b < 0.45f; };
  EXPECT_GT(count(*menu.item_rect(0), reddish), 10);
  EXPECT_EQ(count(*menu.item_rect(2), reddish), 0);
  // The long label stops inside the menu: nothing is inked right of the card.
  Rect right_of_card{card.x1 + 1, menu.item_rect(3)->y0, bounds.x1, menu.item_rect(3)->y1};
  EXPECT_EQ(count(right_of_card, [&](Color c) { return distance(c, theme.window_bg) > 0.1f; }), 0);

  // A closed menu paints nothing.
  scene.clear(theme.window_bg);
  menu.close();
  menu.draw(scene, bounds, text, theme, ctx);
  EXPECT_EQ(count(bounds, [&](Color c) { return distance(c, theme.window_bg) > 0.01f; }), 0);
}

}  // namespace
}  // namespace vesk_ui
