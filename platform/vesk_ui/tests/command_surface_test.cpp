/*
 * Tests CommandSurface, the Control+K search and actions overlay, against a fake window.
 * TestWindow hands out a TestProvider over a real SearchCatalog, turns hit addresses into
 * Resources with five fixed actions, and records each operation it executes. Actions of
 * kActionType are decoded by RecordingDecoder into RecordingActions that write their payload into
 * the crdt document as a key, so applied() shows what ran. SurfaceFixture drives the surface
 * through handle_event, then after_sync as a frame does, and the provider is only built in
 * after_sync.
 */
#include "vesk_ui/command_surface.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_ui/action_runner.hpp"
#include "vesk_ui/clipboard.hpp"
#include "vesk_ui/search_catalog.hpp"

namespace vesk_ui {
namespace {

using vesk_actions::ActionSpec;
using vesk_actions::EncodedAction;
using vesk_actions::Resource;

constexpr std::string_view kOperationType = "test.op";
constexpr std::string_view kActionType = "test.action";

// Pairs an action type with its payload bytes, the form both the registry and the window read.
EncodedAction encoded(std::string_view type, std::string_view payload) {
  return {std::string(type), {payload.begin(), payload.end()}};
}

// Opening shows something: the surface steps aside afterwards.
ActionSpec open_spec(std::string_view id) {
  ActionSpec spec;
  spec.name = "open";
  spec.label = "Open";
  spec.effect = {vesk_actions::StateEffect::None, vesk_actions::Confirmation::Never,
                 vesk_actions::Feedback::Reveal, vesk_actions::Duration::Instant};
  spec.operation_type = std::string(kOperationType);
  spec.operation_class = 2;
  spec.invocation = encoded(kOperationType, id);
  return spec;
}

// The tests below show actions with this effect leaving the surface open and reading the resource
// again.
constexpr vesk_actions::EffectDescriptor kChange{
    vesk_actions::StateEffect::Stored, vesk_actions::Confirmation::WhenDestructive,
    vesk_actions::Feedback::Refresh, vesk_actions::Duration::Instant};

// Carries kActionType, so the fixture's registry decodes it into a RecordingAction that writes the
// payload into the document.
ActionSpec fixed_action(std::string name, std::string label, std::string_view payload) {
  ActionSpec spec;
  spec.name = std::move(name);
  spec.label = std::move(label);
  spec.effect = kChange;
  spec.dispatches = true;
  spec.invocation = encoded(kActionType, payload);
  return spec;
}

ActionSpec rename_action() {
  ActionSpec spec = fixed_action("rename", "Rename", "");
  spec.parameters = {{"value", "Name", false}};
  // Instead of a fixed payload, the surface prompts with the label "Name" and passes the typed
  // text through this function. Typing "Omega" applies the key "rename:Omega", and an empty prompt
  // applies "rename:".
  spec.invocation = vesk_actions::TextPrompt{
      "Name", "new name…",
      std::make_shared<const std::function<EncodedAction(std::string_view)>>(
          [](std::string_view text) {
            return encoded(kActionType, "rename:" + std::string(text));
          })};
  return spec;
}

// Writes its payload into the document as a key, so that a test sees what was applied.
class RecordingAction final : public vesk_actions::ExecutableAction {
 public:
  explicit RecordingAction(std::string payload) : payload_(std::move(payload)) {}
  std::string debug_text() const override { return payload_; }
  vesk_actions::ActionResult<void> apply(crdt::Document& doc) const override {
    // The payload "fail" stands for an action the executor refuses. The surface shows it as
    // "cannot execute action: refused".
    if (payload_ == "fail") return vesk_actions::ActionError::execute("refused");
    // Records the payload as a root key set to true, and turns a refused put into an execute error
    // naming the payload.
    if (!doc.put(crdt::ROOT, payload_, true)) {
      return vesk_actions::ActionError::execute("cannot record " + payload_);
    }
    return {};
  }
  bool needs_transport() const override { return false; }

 private:
  std::string payload_;
};

class RecordingDecoder final : public vesk_actions::ActionDecoder {
 public:
  vesk_actions::ActionResult<std::unique_ptr<vesk_actions::ExecutableAction>> decode(
      std::span<const std::uint8_t> payload) const override {
    // Accepts any payload: its bytes become the RecordingAction's payload string unchanged.
    return std::unique_ptr<vesk_actions::ExecutableAction>(
        std::make_unique<RecordingAction>(std::string(payload.begin(), payload.end())));
  }
};

// A provider over a real catalog; until `ready` it answers like one still building.
class TestProvider final : public SearchProvider {
 public:
  // Holds a reference to the window's `ready` flag, so a test can flip it after the provider
  // exists. The provider must not outlive that flag.
  explicit TestProvider(const bool& ready) : ready_(ready) {
    add("test.item:alpha", "Alpha report", "quarterly numbers");
    add("test.item:beta", "Beta notes", "numbers and words");
    add("test.item:gamma", "Gamma", "nothing here");
  }
  std::string_view name() const override { return "Test"; }
  std::optional<SearchStats> stats() const override {
    // While not ready, empty stats and empty pages make the surface report "Indexing…" and keep
    // asking for frames.
    if (!ready_) return std::nullopt;
    return catalog_.stats();
  }
  bool cursor_is_current(const SearchCursor& cursor) const override {
    return catalog_.cursor_is_current(cursor);
  }
  std::vector<SearchHit> query(std::string_view text, std::size_t limit) const override {
    return query_with_limit(text, limit).hits;
  }
  SearchPage query_with_limit(std::string_view text, std::size_t limit) const override {
    // A single page sized to the limit, with no cursor.
    return query_page(text, std::nullopt, limit, limit);
  }
  SearchPage query_page(std::string_view text, const std::optional<SearchCursor>& cursor,
                        std::size_t page_size, std::size_t limit) const override {
    if (!ready_) return {};
    return catalog_.query_page(text, cursor, page_size, limit);
  }
  std::optional<Resource> actions_for_hit(std::string_view address) const override {
    // Gamma is indexed but has no resource, which stands for an item removed after the catalog was
    // built.
    if (!ready_ || address == "test.item:gamma") return std::nullopt;  // gone since
    return Resource(std::string(address), "test.item", "item").with_action(open_spec(address));
  }

 private:
  void add(std::string id, std::string title, std::string words) {
    SearchEntry e;
    e.id = id;
    e.title = title;
    e.group = "Items";
    e.subtitle = words;
    e.action = search_action_text({id, "open"});
    // The indexed text is the title plus the subtitle words, so "numb" matches alpha and beta
    // through "numbers" but not gamma.
    catalog_.upsert(std::move(e), title + " " + words);
  }
  const bool& ready_;
  SearchCatalog catalog_{"Test"};
};

class TestWindow final : public Widget {
 public:
  void draw(Scene&, const Rect&, TextRenderer&, const Theme&, DrawCtx&) override {}
  bool exposes_search() const override { return searchable; }
  bool exposes_action_resources() const override { return true; }
  // This method is const, so the counter is mutable; it counts how often the surface asked for a
  // fresh provider.
  std::unique_ptr<SearchProvider> chat_search_provider() const override {
    ++providers_made;
    return std::make_unique<TestProvider>(ready);
  }
  std::optional<Resource> resource_for(const crdt::Document&,
                                       std::string_view address) const override {
    // Only alpha and beta resolve. Their actions are open, rename, touch, delete and break at
    // indexes 0 to 4, which the tests select by counting ArrowDown presses.
    if (address != "test.item:alpha" && address != "test.item:beta") return std::nullopt;
    Resource r(std::string(address), "test.item", "item");
    r.with_action(open_spec(address));
    r.with_action(rename_action());
    r.with_action(fixed_action("touch", "Touch", "touched"));
    r.with_action(fixed_action("delete", "Delete", "deleted").destructive());
    r.with_action(fixed_action("break", "Break", "fail"));
    return r;
  }
  std::vector<std::string> operation_namespaces() const override {
    return {std::string(kOperationType)};
  }
  // Records the class and payload text, then returns whatever the test put in `answer`: true,
  // false or an OperationError.
  OperationResult execute_operation(std::uint8_t operation_class, const EncodedAction& operation,
                                    crdt::Document&) override {
    executed.emplace_back(operation_class, std::string(operation.payload_text()));
    return answer;
  }

  bool searchable = true;
  bool ready = true;
  mutable int providers_made = 0;
  std::vector<std::pair<std::uint8_t, std::string>> executed;
  OperationResult answer = true;
};

struct SurfaceFixture {
  // The decoder must be registered before any action runs, or dispatching kActionType would fail
  // with "no decoder".
  SurfaceFixture() {
    registry.insert(std::string(kActionType), std::make_unique<RecordingDecoder>());
  }

  bool event(const InputEvent& e, Modifiers mods = {}) {
    return surface.handle_event(e, mods, window, doc, 1.0, ctx);
  }
  void key(NamedKey k, Modifiers mods = {}) { event(KeyEvent{k}, mods); }
  // Control+K, the key that opens and closes the surface.
  void toggle() {
    Modifiers control;
    control.control = true;
    event(KeyEvent{std::string("k")}, control);
  }
  // The frame after an event: sync, then the surface's turn.
  void frame() { surface.after_sync(window, doc); }
  // The frame between opening and typing is what builds the provider, so the text is queried
  // against a catalog.
  void open_and_type(const std::string& text) {
    toggle();
    frame();
    event(TextEvent{text});
  }
  // An action counts as applied when its payload exists as a root key of the document.
  bool applied(std::string_view key) const { return doc.get(crdt::ROOT, key).has_value(); }

  vesk_actions::ActionRegistry registry;
  // Declared after registry, since members are built in declaration order and the surface is
  // handed the registry.
  CommandSurface surface{registry};
  TestWindow window;
  crdt::Document doc;
  MemoryClipboard clipboard;
  // Declared after clipboard for the same reason: ctx is built from it.
  ToolkitCtx ctx{clipboard, std::chrono::steady_clock::now()};
};

// A plain "k", with or without Control missing, is left to the window. Once open, every event is
// consumed. Control+K again or Escape closes the surface, and a window that does not expose search
// never opens it.
TEST(CommandSurface, ControlKOpensOverASearchableWindowAndClosesAgain) {
  SurfaceFixture f;
  EXPECT_FALSE(f.event(KeyEvent{std::string("k")}));  // without Control: the window's
  EXPECT_FALSE(f.event(TextEvent{"k"}));
  f.toggle();
  EXPECT_TRUE(f.surface.is_open());
  // Everything goes to the surface now, and nothing past it.
  EXPECT_TRUE(f.event(PointerMoved{5, 5}));
  EXPECT_TRUE(f.event(KeyEvent{NamedKey::Tab}));
  f.toggle();
  EXPECT_FALSE(f.surface.is_open());
  f.toggle();
  f.key(NamedKey::Escape);
  EXPECT_FALSE(f.surface.is_open());

  f.window.searchable = false;
  f.toggle();
  EXPECT_FALSE(f.surface.is_open());
}

// "numb" finds two hits. ArrowDown stops on the last, and Enter runs the open operation for that
// hit's id and closes. With no hits Enter runs nothing, so executed stays at one.
TEST(CommandSurface, TypingQueriesTheProviderAndEnterOpensTheHit) {
  SurfaceFixture f;
  f.open_and_type("numb");
  ASSERT_EQ(f.surface.hits().size(), 2u);
  EXPECT_EQ(f.surface.status(), "2 results");
  EXPECT_EQ(f.surface.selected_hit(), 0u);
  f.key(NamedKey::ArrowDown);
  f.key(NamedKey::ArrowDown);  // stays on the last
  EXPECT_EQ(f.surface.selected_hit(), 1u);
  const std::string chosen = f.surface.hits()[1].entry.id;
  f.key(NamedKey::Enter);
  ASSERT_EQ(f.window.executed.size(), 1u);
  EXPECT_EQ(f.window.executed[0], (std::pair<std::uint8_t, std::string>{2, chosen}));
  EXPECT_FALSE(f.surface.is_open());  // it showed something: the window has the stage

  f.open_and_type("zzz");
  EXPECT_TRUE(f.surface.hits().empty());
  EXPECT_EQ(f.surface.status(), "No results");
  f.key(NamedKey::Enter);
  EXPECT_EQ(f.window.executed.size(), 1u);
}

// The provider is made only in the frame after opening, and while it is not ready the query waits
// with "Indexing…". Reopening on an unchanged document reuses it, while any document change, here
// a put of "changed", makes a second one.
TEST(CommandSurface, TheProviderIsMadeOncePerDocumentStateAndWaitedFor) {
  SurfaceFixture f;
  f.window.ready = false;
  f.toggle();
  EXPECT_EQ(f.window.providers_made, 0);  // not before the window's sync
  EXPECT_TRUE(f.surface.needs_frame());
  f.frame();
  EXPECT_EQ(f.window.providers_made, 1);
  f.event(TextEvent{"alpha"});
  EXPECT_TRUE(f.surface.hits().empty());
  EXPECT_EQ(f.surface.status(), "Indexing…");
  EXPECT_TRUE(f.surface.needs_frame());
  f.window.ready = true;
  f.frame();  // the catalog is there: the query is asked again
  ASSERT_EQ(f.surface.hits().size(), 1u);
  EXPECT_FALSE(f.surface.needs_frame());

  f.key(NamedKey::Escape);
  f.toggle();
  f.frame();
  EXPECT_EQ(f.window.providers_made, 1);  // the document did not change
  f.key(NamedKey::Escape);
  ASSERT_TRUE(f.doc.put(crdt::ROOT, "changed", true).ok());
  f.toggle();
  f.frame();
  EXPECT_EQ(f.window.providers_made, 2);
}

// Tab moves focus to the five actions, and two downs reach Touch at 2. Touch changes the document,
// so the surface stays and the next frame builds a new provider with the first hit selected. Two
// more downs from 2 reach break at 4.
TEST(CommandSurface, TheSelectedHitsResourceListsItsActionsRunThroughTheRegistry) {
  SurfaceFixture f;
  f.open_and_type("alpha");
  ASSERT_EQ(f.surface.actions().size(), 5u);
  EXPECT_EQ(f.surface.actions()[1].name, "rename");
  f.key(NamedKey::Tab);
  ASSERT_EQ(f.surface.focus(), CommandSurface::Focus::Actions);
  f.key(NamedKey::ArrowDown);
  f.key(NamedKey::ArrowDown);
  ASSERT_EQ(f.surface.selected_action(), 2u);  // Touch
  const int made = f.window.providers_made;
  f.key(NamedKey::Enter);
  EXPECT_TRUE(f.applied("touched"));
  EXPECT_TRUE(f.surface.is_open());  // a change: the surface stays, with the resource read again
  EXPECT_EQ(f.surface.status(), "Touch: done");
  EXPECT_EQ(f.surface.actions().size(), 5u);
  f.frame();
  EXPECT_EQ(f.window.providers_made, made + 1);  // and a catalog of the changed document
  EXPECT_EQ(f.surface.selected_hit(), 0u);

  // An action the executor refuses says why and changes nothing.
  f.key(NamedKey::ArrowDown);
  f.key(NamedKey::ArrowDown);
  ASSERT_EQ(f.surface.actions()[*f.surface.selected_action()].name, "break");
  f.key(NamedKey::Enter);
  EXPECT_EQ(f.surface.status(), "cannot execute action: refused");
  EXPECT_TRUE(f.surface.is_open());
}

// Enter on Rename at 1 opens the prompt and keeps the query "alpha" for afterwards. Escape leaves
// the prompt without running anything.
TEST(CommandSurface, ATextActionAsksForItsTextAndADestructiveOneForASecondEnter) {
  SurfaceFixture f;
  f.open_and_type("alpha");
  f.key(NamedKey::Tab);
  f.key(NamedKey::ArrowDown);  // Rename
  f.key(NamedKey::Enter);
  EXPECT_EQ(f.surface.prompt_label(), "Name");
  EXPECT_EQ(f.surface.query(), "alpha");
  f.event(TextEvent{"Omega"});
  f.key(NamedKey::Enter);
  EXPECT_TRUE(f.applied("rename:Omega"));
  EXPECT_EQ(f.surface.prompt_label(), std::nullopt);
  EXPECT_EQ(f.surface.query(), "alpha");

  // Escape leaves the prompt without running anything.
  f.key(NamedKey::Enter);
  f.event(TextEvent{"Never"});
  f.key(NamedKey::Escape);
  EXPECT_EQ(f.surface.prompt_label(), std::nullopt);
  EXPECT_TRUE(f.surface.is_open());
  // The first Enter reopens the prompt and the second submits it empty.
  f.key(NamedKey::Enter);
  f.key(NamedKey::Enter);
  EXPECT_TRUE(f.applied("rename:"));  // no text: the handler gets the empty text
  EXPECT_FALSE(f.applied("rename:Never"));

  // From Rename at 1, two downs reach Delete at 3.
  f.key(NamedKey::ArrowDown);
  f.key(NamedKey::ArrowDown);  // Delete
  f.key(NamedKey::Enter);
  EXPECT_FALSE(f.applied("deleted"));
  EXPECT_EQ(f.surface.status(), "Press Enter again to confirm: Delete");
  // Escape drops the pending confirmation without closing, so the next Enter asks again and only
  // the one after it deletes.
  f.key(NamedKey::Escape);  // changed one's mind
  f.key(NamedKey::Enter);
  EXPECT_FALSE(f.applied("deleted"));
  f.key(NamedKey::Enter);
  EXPECT_TRUE(f.applied("deleted"));
}

// The window's OperationError text is shown as the status, and a plain false reads "Open: nothing
// was done". In both cases the surface stays open.
TEST(CommandSurface, WhatCannotBeOpenedOrIsRefusedStaysOpenAndSaysWhy) {
  SurfaceFixture f;
  f.window.answer = OperationError{"conversation no longer exists"};
  f.open_and_type("alpha");
  f.key(NamedKey::Enter);
  EXPECT_EQ(f.surface.status(), "conversation no longer exists");
  EXPECT_TRUE(f.surface.is_open());

  f.window.answer = false;
  f.key(NamedKey::Enter);
  EXPECT_EQ(f.surface.status(), "Open: nothing was done");

  // A hit whose resource has gone since the catalog was made.
  f.event(KeyEvent{NamedKey::Backspace});
  // Together with the one above, six backspaces clear the five letters of "alpha" and press once
  // more on the empty query.
  for (int i = 0; i < 5; ++i) f.event(KeyEvent{NamedKey::Backspace});
  f.event(TextEvent{"gamma"});
  ASSERT_EQ(f.surface.hits().size(), 1u);
  // Gamma resolves to no resource: no actions are listed, Tab stays on Hits and Enter only
  // explains.
  EXPECT_TRUE(f.surface.actions().empty());
  f.key(NamedKey::Tab);
  EXPECT_EQ(f.surface.focus(), CommandSurface::Focus::Hits);  // nothing to move to
  f.key(NamedKey::Enter);
  EXPECT_EQ(f.surface.status(), "This result can no longer be opened");
}

// An empty query shows a hint, and 1 MiB of "a" (1 << 20) simply finds nothing. Queries ending in
// broken UTF-8 bytes leave the surface open.
TEST(CommandSurface, QueriesOfNothingAHugeTextOrBrokenUtf8AreAnsweredCalmly) {
  SurfaceFixture f;
  f.toggle();
  f.frame();
  EXPECT_TRUE(f.surface.hits().empty());
  EXPECT_NE(f.surface.status().find("Type to search"), std::string::npos);
  f.event(TextEvent{std::string(1 << 20, 'a')});
  EXPECT_TRUE(f.surface.hits().empty());
  EXPECT_EQ(f.surface.status(), "No results");
  f.key(NamedKey::Escape);
  f.open_and_type("alp\xff\xfe");
  EXPECT_TRUE(f.surface.is_open());
  f.key(NamedKey::Escape);
  f.open_and_type("\xc3");
  EXPECT_TRUE(f.surface.is_open());
}

TEST(CommandSurface, APressOnARowRunsItAndOneOutsideTheBoxCloses) {
  SurfaceFixture f;
  f.open_and_type("numb");
  Scene scene(1280, 800);
  TextRenderer text;
  DrawCtx ctx{Affine::identity(), 1.0, std::chrono::steady_clock::now()};
  // Drawing lays out the rows; hit_row_rect and box are read from that layout.
  f.surface.draw(scene, {0, 0, 1280, 800}, text, Theme::dark(), ctx);
  const Rect second = *f.surface.hit_row_rect(1);
  // Only two hits were drawn, so row 2 has no rect.
  EXPECT_EQ(f.surface.hit_row_rect(2), std::nullopt);
  f.event(PointerMoved{second.center().x, second.center().y});
  f.event(PointerButton{PointerButtonKind::Primary, ElementState::Pressed});
  ASSERT_EQ(f.window.executed.size(), 1u);
  EXPECT_EQ(f.window.executed[0].second, f.surface.hits()[1].entry.id);

  f.open_and_type("numb");
  f.surface.draw(scene, {0, 0, 1280, 800}, text, Theme::dark(), ctx);
  const Rect box = f.surface.box();
  // This point is 10 past the box's x1 and y1 edges. A press there closes the surface and runs
  // nothing, so executed stays at one.
  f.event(PointerMoved{box.x1 + 10, box.y1 + 10});
  f.event(PointerButton{PointerButtonKind::Primary, ElementState::Pressed});
  EXPECT_FALSE(f.surface.is_open());
  EXPECT_EQ(f.window.executed.size(), 1u);
}

// Without a registered decoder the error names the type. The open spec goes to the window as class
// 2, and the touch action is decoded and committed, which moves the document's heads.
TEST(ActionRunner, OperationsGoToTheWindowAndActionsToTheDocument) {
  SurfaceFixture f;
  EXPECT_EQ(run_action_spec(open_spec("test.item:beta"), {}, f.window, f.doc, f.registry),
            (ActionRun{true, std::nullopt}));
  EXPECT_EQ(f.window.executed.back(), (std::pair<std::uint8_t, std::string>{2, "test.item:beta"}));
  const std::vector<crdt::ChangeHash> before = f.doc.get_heads();
  EXPECT_EQ(
      run_action_spec(fixed_action("touch", "Touch", "touched"), {}, f.window, f.doc, f.registry),
      (ActionRun{true, std::nullopt}));
  EXPECT_TRUE(f.applied("touched"));
  EXPECT_NE(f.doc.get_heads(), before);  // one change, committed
  ActionSpec unknown = fixed_action("x", "X", "");
  unknown.invocation = encoded("other.type", "{}");
  EXPECT_EQ(run_action_spec(unknown, {}, f.window, f.doc, f.registry),
            (ActionRun{false, "no decoder for action type other.type"}));
}

}  // namespace
}  // namespace vesk_ui
