/*
 * Tests `execute_operation`, which takes the app, an operation-class byte, an encoded action and
 * the document, and returns either a bool or an `OperationError` with text. `DemoWindow` syncs the
 * demo document once, then sets scroll offset, list height, follow-latest and inbox to values that
 * opening a place resets, so each test can see what an operation touched. `ViewState` snapshots
 * these fields and others so that refused and unperformed operations can be shown to change
 * nothing. The cases cover refusal by class or missing target, undecodable values, navigation
 * resets, revealing messages, opening people and a single running import.
 */
#include "app/shell/execute_operation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/encode_action.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/input/activate_target.hpp"
#include "app/sync.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"
#include "doc/structure_writers.hpp"

namespace chat::app {
namespace {

namespace O = actions::chat_operation;
using vesk_actions::EncodedAction;
using vesk_ui::OperationError;
using vesk_ui::OperationResult;

constexpr std::uint8_t kEffect = 1;
constexpr std::uint8_t kView = 2;

// `.value()` assumes encoding succeeds for every `ChatOperation` built in these tests.
EncodedAction encoded(actions::ChatOperation op) {
  return actions::encode_typed_operation(actions::kChatOperationType, op).value();
}

// Builds an action from any type string and raw bytes, so that foreign, truncated or non-UTF-8
// values reach `execute_operation` without going through the encoder.
EncodedAction raw(std::string type, std::string_view json) {
  return {std::move(type), {json.begin(), json.end()}};
}

// Everything an operation may change, to see that a refused one changed nothing.
struct ViewState {
  std::string workspace, conversation;
  bool inbox_view;
  std::optional<std::string> open_thread, revealed_message, selected_person;
  bool reveal_pending;
  double scroll_offset, list_height;
  ComposerFocus composer_focus;
  bool follow_latest;
  std::optional<bool> details_override;
  // The defaulted comparison compares every field, so one `EXPECT_EQ` covers the whole snapshot.
  bool operator==(const ViewState&) const = default;

  static ViewState of(const ChatApp& app) {
    // Aggregate initialization fills the fields in declaration order, so this list must follow the
    // order of the members above.
    return {app.view.current_workspace,
            app.view.current_conversation,
            app.inbox_view,
            app.open_thread,
            app.revealed_message,
            app.selected_person,
            app.reveal_pending,
            app.scroll_offset,
            app.list_height,
            app.composer_focus,
            app.follow_latest,
            app.details_anim.user_override};
  }
};

// The demo document in a window that has synced once: Acme Design's #design-crit is open with
// the thread of m_concept, which has three replies.
struct DemoWindow {
  // Syncs before changing the view fields, and sets them to values unlike the reset ones: scroll
  // 120 instead of 0, list height 900 instead of 0, follow-latest off and inbox on.
  DemoWindow() {
    sync(*app, doc);
    app->scroll_offset = 120;
    app->list_height = 900;
    app->follow_latest = false;
    app->inbox_view = true;
  }
  OperationResult run(std::uint8_t operation_class, const EncodedAction& op) {
    return execute_operation(*app, operation_class, op, doc);
  }
  OperationResult run(std::uint8_t operation_class, actions::ChatOperation op) {
    return run(operation_class, encoded(std::move(op)));
  }
  // Returns the first message of `c_crit`, in load order, whose parent is `parent`, or an empty
  // string when there is none.
  std::string first_reply_of(std::string_view parent) const {
    for (const doc::ChatMessage& m : doc::load_messages(doc, "c_crit")) {
      if (m.parent == parent) return m.id;
    }
    return {};
  }

  crdt::Document doc;
  // `doc` is declared first, so it is constructed before the app and destroyed after it.
  std::unique_ptr<ChatApp> app = chat_app_base();
};

TEST(ExecuteOperation, RefusalsGiveTheirTextsAndChangeNothing) {
  struct Case {
    const char* what;
    std::uint8_t operation_class;
    actions::ChatOperation op;
    std::string error;
    // Most cases need no setup; the default leaves the window as `DemoWindow` built it.
    std::function<void(DemoWindow&)> prepare = [](DemoWindow&) {};
  };
  const std::vector<Case> cases = {
      {"import as View",
       kView,
       {O::ImportAttachment{"c_crit", "/tmp/a.png"}},
       "attachment import requires an Effect operation"},
      {"import of class 0",
       0,
       {O::ImportAttachment{"c_crit", "/tmp/a.png"}},
       "attachment import requires an Effect operation"},
      {"import of class 255",
       255,
       {O::ImportAttachment{"c_crit", "/tmp/a.png"}},
       "attachment import requires an Effect operation"},
      {"import without a path",
       kEffect,
       {O::ImportAttachment{"c_crit", ""}},
       "attachment path is empty"},
      {"import into a deleted conversation",
       kEffect,
       {O::ImportAttachment{"c_gone", "/tmp/a"}},
       "conversation no longer exists"},
      {"import the window does not start",
       kEffect,
       {O::ImportAttachment{"c_crit", "/tmp/a"}},
       "attachment import was not accepted",
       [](DemoWindow& w) {
         // With permissions only up to View, the window does not start the import, which yields
         // the "not accepted" text rather than a class error.
         w.app->permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::View);
       }},
      {"navigation as Effect",
       kEffect,
       {O::OpenWorkspace{"ws_vesk"}},
       "Chat navigation requires a View operation"},
      {"a workspace that is gone",
       kView,
       {O::OpenWorkspace{"ws_gone"}},
       "workspace no longer exists"},
      {"a conversation under another workspace",
       kView,
       {O::OpenChannel{"ws_vesk", "c_general"}},
       "conversation no longer exists"},
      {"a deleted conversation",
       kView,
       {O::OpenChannel{"ws_acme", "c_gone"}},
       "conversation no longer exists"},
      {"a category under another workspace",
       kView,
       {O::OpenCategory{"ws_acme", "cat_vesk_eng"}},
       "category no longer exists"},
      {"a message in a deleted conversation",
       kView,
       {O::RevealMessage{"ws_acme", "c_gone", "m_open", std::nullopt}},
       "conversation no longer exists"},
      {"a message of another conversation",
       kView,
       {O::RevealMessage{"ws_acme", "c_general", "m_open", std::nullopt}},
       "message no longer exists"},
      {"a deleted message",
       kView,
       {O::RevealMessage{"ws_acme", "c_crit", "m_gone", std::nullopt}},
       "message no longer exists"},
      {"a person who is gone", kView, {O::OpenPerson{"u_gone"}}, "person no longer exists"},
      {"an empty id", kView, {O::OpenPerson{""}}, "person no longer exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoWindow w;
    c.prepare(w);
    const ViewState before = ViewState::of(*w.app);
    EXPECT_EQ(w.run(c.operation_class, c.op), OperationResult(OperationError{c.error}));
    EXPECT_EQ(ViewState::of(*w.app), before);
  }
}

TEST(ExecuteOperation, ValuesThatAreNotChatOperationsOrHaveNoClassAreNotPerformed) {
  struct Case {
    const char* what;
    std::uint8_t operation_class;
    EncodedAction op;
    bool decoding_fails;  // else: not performed
  };
  const std::vector<Case> cases = {
      {"another type", kView, raw("chat.action", R"({"OpenWorkspace":{"workspace":"ws_vesk"}})"),
       false},
      {"no type", kView, raw("", "{}"), false},
      {"navigation of class 0", 0, encoded({O::OpenWorkspace{"ws_vesk"}}), false},
      {"truncated JSON", kView, raw("chat.operation", R"({"OpenWorkspace":{"workspa)"), true},
      {"an unknown variant", kView, raw("chat.operation", R"({"DeleteEverything":{}})"), true},
      {"a missing field", kView, raw("chat.operation", R"({"OpenChannel":{"workspace":"ws"}})"),
       true},
      {"not UTF-8", kView, raw("chat.operation", "{\"OpenPerson\":{\"user\":\"\xff\xfe\"}}"), true},
      {"empty", kView, raw("chat.operation", ""), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoWindow w;
    const ViewState before = ViewState::of(*w.app);
    const OperationResult result = w.run(c.operation_class, c.op);
    if (!c.decoding_fails) {
      EXPECT_EQ(result, OperationResult(false));
    } else {
      // The decoder's own words: none of the texts of refused operations.
      const auto* error = std::get_if<OperationError>(&result);
      ASSERT_NE(error, nullptr);
      EXPECT_FALSE(error->message.empty());
      // The decoder's message must not be one of the target-refusal texts, which all contain "no
      // longer exists".
      EXPECT_EQ(error->message.find("no longer exists"), std::string::npos) << error->message;
    }
    EXPECT_EQ(ViewState::of(*w.app), before);
  }
}

TEST(ExecuteOperation, OpeningAPlaceShowsItFromTheNewestMessageWithNothingElseOpen) {
  struct Case {
    const char* what;
    actions::ChatOperation op;
    std::string workspace, conversation;
  };
  const std::vector<Case> cases = {
      {"a workspace", {O::OpenWorkspace{"ws_vesk"}}, "ws_vesk", ""},
      {"a conversation elsewhere", {O::OpenChannel{"ws_vesk", "c_fssync"}}, "ws_vesk", "c_fssync"},
      {"a category: its first text conversation by order",
       {O::OpenCategory{"ws_vesk", "cat_vesk_eng"}},
       "ws_vesk",
       "c_kernel"},
      {"a category of voice conversations only",
       {O::OpenCategory{"ws_vesk", "cat_vesk_voice"}},
       "ws_vesk",
       ""},
      {"any class but 0 and Effect", {O::OpenWorkspace{"ws_jam"}}, "ws_jam", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoWindow w;
    // These three fields are set beforehand so the checks below can show that opening a place
    // clears them.
    w.app->selected_person = "u_maya";
    w.app->revealed_message = "m_open";
    w.app->reveal_pending = true;
    // Only the `ws_jam` row runs with class 200, which shows that navigation is not limited to
    // class 2.
    const std::uint8_t operation_class = c.workspace == "ws_jam" ? 200 : kView;
    ASSERT_EQ(w.run(operation_class, c.op), OperationResult(true));
    const ChatApp& app = *w.app;
    EXPECT_EQ(app.view.current_workspace, c.workspace);
    EXPECT_EQ(app.view.current_conversation, c.conversation);
    EXPECT_FALSE(app.inbox_view);
    EXPECT_EQ(app.open_thread, std::nullopt);
    EXPECT_EQ(app.composer_focus, ComposerFocus::Main);
    EXPECT_EQ(app.revealed_message, std::nullopt);
    EXPECT_FALSE(app.reveal_pending);
    EXPECT_EQ(app.selected_person, std::nullopt);
    // Scroll offset and list height drop to 0 and follow-latest turns on, so the place opens at
    // its newest message.
    EXPECT_EQ(app.scroll_offset, 0);
    EXPECT_EQ(app.list_height, 0);
    EXPECT_TRUE(app.follow_latest);
  }
}

TEST(ExecuteOperation, AnEmptyCategorySwitchesTheWorkspaceWithNoConversation) {
  DemoWindow w;
  // Adds a category with no conversations, at order 4 in `ws_jam`. `refresh_view` makes the app
  // see it before the operation runs.
  doc::put_category(w.doc, "cat_empty", "ws_jam", "Empty", 4);
  refresh_view(*w.app, w.doc);
  ASSERT_EQ(w.run(kView, {O::OpenCategory{"ws_jam", "cat_empty"}}), OperationResult(true));
  EXPECT_EQ(w.app->view.current_workspace, "ws_jam");
  EXPECT_EQ(w.app->view.current_conversation, "");
}

TEST(ExecuteOperation, RevealingAReplyOpensItsThreadAndATopLevelMessageTheMainList) {
  DemoWindow w;
  const std::string reply = w.first_reply_of("m_concept");
  ASSERT_FALSE(reply.empty());
  // Starts the details override at false so the test can see revealing a reply turn it on.
  w.app->details_anim.user_override = false;

  ASSERT_EQ(w.run(kView, {O::RevealMessage{"ws_acme", "c_crit", reply, "m_concept"}}),
            OperationResult(true));
  EXPECT_EQ(w.app->open_thread, "m_concept");
  EXPECT_EQ(w.app->composer_focus, ComposerFocus::Thread);
  // The override set to true opens the details pane for the reply's thread.
  EXPECT_EQ(w.app->details_anim.user_override, true);
  EXPECT_EQ(w.app->revealed_message, reply);
  EXPECT_TRUE(w.app->reveal_pending);
  // Follow-latest stays off and `reveal_pending` is set, so the list is not pinned to the newest
  // message.
  EXPECT_FALSE(w.app->follow_latest);
  EXPECT_EQ(w.app->list_height, 0);
  EXPECT_FALSE(w.app->inbox_view);

  w.app->details_anim.user_override = false;
  // An empty message id is refused the same way as a deleted one, with the message texts left as
  // they were.
  ASSERT_EQ(w.run(kView, {O::RevealMessage{"ws_acme", "c_general", "", std::nullopt}}),
            OperationResult(OperationError{"message no longer exists"}));
  // The first message that `c_general` loads is used as the top-level message to reveal.
  const std::string welcome = doc::load_messages(w.doc, "c_general").at(0).id;
  ASSERT_EQ(w.run(kView, {O::RevealMessage{"ws_acme", "c_general", welcome, std::nullopt}}),
            OperationResult(true));
  EXPECT_EQ(w.app->view.current_conversation, "c_general");
  EXPECT_EQ(w.app->open_thread, std::nullopt);
  EXPECT_EQ(w.app->composer_focus, ComposerFocus::Main);
  EXPECT_EQ(w.app->details_anim.user_override, false);  // only a reply opens the pane
  EXPECT_EQ(w.app->revealed_message, welcome);
}

TEST(ExecuteOperation, OpeningAPersonSelectsThemAndFindsWhereSomeoneElsewhereTookPart) {
  struct Case {
    const char* what;
    std::string user;
    std::string workspace, conversation;
  };
  // u_zed wrote in #kernel; u_fan only reacted in #music; u_mentioned is only mentioned in
  // #ideas; u_quiet took part nowhere.
  const std::vector<Case> cases = {
      {"a person of the current workspace stays put", "u_maya", "ws_acme", "c_crit"},
      {"an author elsewhere", "u_zed", "ws_vesk", "c_kernel"},
      {"someone who only reacted", "u_fan", "ws_jam", "c_music"},
      {"someone who is only mentioned", "u_mentioned", "ws_jam", "c_ideas"},
      {"someone who took part nowhere", "u_quiet", "ws_acme", "c_crit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoWindow w;
    // Every user the cases name is added as a person, so each can be opened; they differ only in
    // where they took part.
    for (const char* id : {"u_zed", "u_fan", "u_mentioned", "u_quiet"}) {
      doc::put_person(w.doc, id, id, "ZZ", 1, doc::PresenceStatus::Online);
    }
    doc::NewMessage kernel;
    kernel.author = "u_zed";
    kernel.text = "patched the loader";
    doc::insert_message(w.doc, "c_kernel", "m_kernel", kernel);
    doc::NewMessage music;
    music.author = "u_maya";
    music.text = "new album";
    music.reactions = {{"🔥", {"u_fan"}}};
    doc::insert_message(w.doc, "c_music", "m_music", music);
    doc::NewMessage ideas;
    ideas.author = "u_maya";
    ideas.text = "@u_mentioned what do you think";
    // The span 0 to 12 covers "@u_mentioned", which is 12 characters at the start of the text.
    ideas.mentions = {{"u_mentioned", 0, 12, false}};
    doc::insert_message(w.doc, "c_ideas", "m_ideas", ideas);
    refresh_view(*w.app, w.doc);

    // A person of the current workspace, or one who took part nowhere, leaves the place as it is.
    // Any other person moves the view to the conversation where they wrote, reacted or were
    // mentioned.
    ASSERT_EQ(w.run(kView, {O::OpenPerson{c.user}}), OperationResult(true));
    EXPECT_EQ(w.app->view.current_workspace, c.workspace);
    EXPECT_EQ(w.app->view.current_conversation, c.conversation);
    EXPECT_EQ(w.app->selected_person, c.user);
    EXPECT_EQ(w.app->details_anim.user_override, true);
    EXPECT_EQ(w.app->open_thread, std::nullopt);
    EXPECT_EQ(w.app->composer_focus, ComposerFocus::Main);
    EXPECT_FALSE(w.app->inbox_view);
    // Opening a person keeps the list where it is.
    EXPECT_EQ(w.app->scroll_offset, 120);
  }
}

TEST(ExecuteOperation, TheNextActivationForgetsThePersonAndTheRevealedMessage) {
  DemoWindow w;
  ASSERT_EQ(w.run(kView, {O::OpenPerson{"u_maya"}}), OperationResult(true));
  ASSERT_EQ(w.app->selected_person, "u_maya");
  // Any activation after opening a person is expected to clear the selection; jumping to the
  // latest message is the one used here.
  activate_target(*w.app, hit::JumpToLatest{}, w.doc);
  EXPECT_EQ(w.app->selected_person, std::nullopt);

  ASSERT_EQ(w.run(kView, {O::RevealMessage{"ws_acme", "c_crit", "m_open", std::nullopt}}),
            OperationResult(true));
  // The same activation clears both the revealed message and its pending reveal.
  activate_target(*w.app, hit::JumpToLatest{}, w.doc);
  EXPECT_EQ(w.app->revealed_message, std::nullopt);
  EXPECT_FALSE(w.app->reveal_pending);
}

}  // namespace
}  // namespace chat::app

namespace chat::app {
namespace {

TEST(ExecuteOperation, AnImportStartsOnceAndASecondOneWhileItRunsIsNotAccepted) {
  DemoWindow w;
  // The path does not exist, yet the first import is accepted. It only sets `pending_import`,
  // which blocks any further import while it is set.
  const OperationResult first =
      w.run(kEffect, {O::ImportAttachment{"c_crit", "/nonexistent/a.png"}});
  ASSERT_EQ(first, OperationResult(true));
  ASSERT_TRUE(w.app->pending_import.has_value());
  // The second import is refused even though it targets a different conversation, because one
  // import is already running.
  EXPECT_EQ(w.run(kEffect, {O::ImportAttachment{"c_general", "/nonexistent/b.png"}}),
            OperationResult(OperationError{"attachment import was not accepted"}));
}

}  // namespace
}  // namespace chat::app
