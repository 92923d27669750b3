// The action list of every resource kind, as the toolkit gets it through resource_for.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "actions/resource_action_builders.hpp"
#include "actions/resource_tree.hpp"
#include "resource_test_support.hpp"

namespace chat::actions {
namespace {

using testing::action_of;
using testing::operation_of;
using testing::trigger;
namespace A = chat_action;
namespace O = chat_operation;

// An action that asks for a text: its parameter label and placeholder.
struct Text {
  std::string parameter;
  std::string placeholder;
};
// The same for an operation (attachment import).
struct TextOperation {
  std::string parameter;
  std::string placeholder;
};
using Produces = std::variant<ChatAction, ChatOperation, Text, TextOperation>;

// One expected action: its name, its label, what triggering it yields, and whether it is
// destructive (false unless a row says otherwise).
struct Row {
  std::string name;
  std::string label;
  Produces produces;
  bool destructive = false;
};

// A resource address with its expected rows in list order; no rows means that resource lists no
// actions.
struct Case {
  std::string address;
  std::vector<Row> rows;
};

// Checks one spec against a row, taking the branch for what the row yields: a fixed action, a view
// operation, or a text prompt that yields an action or an operation.
void expect_spec(const vesk_actions::ActionSpec& spec, const Row& row) {
  SCOPED_TRACE(row.name);
  EXPECT_EQ(spec.name, row.name);
  EXPECT_EQ(spec.label, row.label);
  EXPECT_EQ(spec.is_destructive, row.destructive);
  if (const auto* action = std::get_if<ChatAction>(&row.produces)) {
    EXPECT_TRUE(spec.dispatches);
    EXPECT_EQ(spec.operation_class, 0);
    EXPECT_FALSE(spec.operation_type.has_value());
    EXPECT_EQ(spec.effect, kChangeEffect);
    EXPECT_TRUE(spec.parameters.empty());
    // A fixed action produces its value whatever it is given.
    EXPECT_EQ(action_of(trigger(spec)), *action);
    // With text given, the trigger returns exactly the stored encoding, so a fixed action ignores
    // its input.
    EXPECT_EQ(trigger(spec, "ignored"), std::get<vesk_actions::EncodedAction>(spec.invocation));
  } else if (const auto* operation = std::get_if<ChatOperation>(&row.produces)) {
    EXPECT_FALSE(spec.dispatches);
    // Every operation row in the table is a view operation; attach is the one effect operation,
    // and the attach test checks it on its own.
    EXPECT_EQ(spec.operation_class, static_cast<std::uint8_t>(OperationClass::View));
    EXPECT_EQ(spec.operation_type, "chat.operation");
    EXPECT_EQ(spec.effect, kViewEffect);
    EXPECT_EQ(operation_of(trigger(spec)), *operation);
  } else {
    bool is_operation = std::holds_alternative<TextOperation>(row.produces);
    // Label and placeholder come from whichever text alternative the row holds, so one check
    // serves both.
    auto [parameter, placeholder] =
        is_operation ? std::pair(std::get<TextOperation>(row.produces).parameter,
                                 std::get<TextOperation>(row.produces).placeholder)
                     : std::pair(std::get<Text>(row.produces).parameter,
                                 std::get<Text>(row.produces).placeholder);
    ASSERT_EQ(spec.parameters.size(), 1u);
    // The only parameter is always named "value", and its label must equal the prompt's label.
    EXPECT_EQ(spec.parameters[0], (vesk_actions::ActionParameter{"value", parameter, false}));
    const auto* prompt = std::get_if<vesk_actions::TextPrompt>(&spec.invocation);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->label, parameter);
    EXPECT_EQ(prompt->placeholder, placeholder);
    EXPECT_EQ(spec.effect, kChangeEffect);
    // Text actions dispatch with class 0; text operations do not dispatch and have class 1. Both
    // carry the change effect and differ in the type name they trigger.
    EXPECT_EQ(spec.dispatches, !is_operation);
    EXPECT_EQ(spec.operation_class, is_operation ? 1 : 0);
    EXPECT_EQ(trigger(spec, "x").type_name, is_operation ? "chat.operation" : "chat.action");
  }
}

// Builds the expected SetCallState for u_me, with arguments in the struct's field order: talking,
// muted, deafened, audio-only.
ChatAction call_state(std::string channel, bool talking, bool muted, bool deafened,
                      bool audio_only) {
  return {A::SetCallState{std::move(channel), "u_me", talking, muted, deafened, audio_only}};
}

TEST(ResourceActions, EveryKindListsItsActionsInOrder) {
  // The rename, new-channel and new-category rows share these two prompts.
  const Text channel_name{"Name", "channel name\u2026"};
  const Text category_name{"Name", "category name\u2026"};
  // Rows whose name follows the fixture's current state come in opposite pairs. c1 offers archive
  // and c2 unarchive; cat offers collapse and cat_c expand; m1 offers pin and m2 unpin; m2's
  // reveal carries its parent m1 while m1's is empty. Of the two reaction addresses, the first
  // offers remove and the second add, and v_out offers only join. In the call rows, each toggle
  // changes one flag, and muting or unmuting also sets talking to the opposite.
  const std::vector<Case> cases = {
      {"chat.people", {}},
      {"chat.person:u_ann", {{"open", "Open person", ChatOperation{O::OpenPerson{"u_ann"}}}}},
      {"chat.workspace:ws",
       {{"open", "Open workspace", ChatOperation{O::OpenWorkspace{"ws"}}},
        {"new-channel", "New channel", channel_name},
        {"new-category", "New category", category_name}}},
      {"chat.channel:c1",
       {{"open", "Open conversation", ChatOperation{O::OpenChannel{"ws", "c1"}}},
        {"post", "Post message", Text{"Message", "type a message\u2026"}},
        {"attach", "Attach file", TextOperation{"File path", "/var/workspace/report.pdf"}},
        {"rename", "Rename channel", channel_name},
        {"archive", "Archive channel", ChatAction{A::ArchiveChannel{"c1", true}}},
        // m1 and m3 are top-level; m2 is a reply.
        {"mark-read", "Mark as read", ChatAction{A::MarkRead{"c1", "u_me", 2}}},
        {"delete", "Delete channel", ChatAction{A::DeleteChannel{"c1"}}, true}}},
      {"chat.channel:c2",
       {{"open", "Open conversation", ChatOperation{O::OpenChannel{"ws", "c2"}}},
        {"post", "Post message", Text{"Message", "type a message\u2026"}},
        {"attach", "Attach file", TextOperation{"File path", "/var/workspace/report.pdf"}},
        {"rename", "Rename channel", channel_name},
        {"unarchive", "Unarchive channel", ChatAction{A::ArchiveChannel{"c2", false}}},
        {"mark-read", "Mark as read", ChatAction{A::MarkRead{"c2", "u_me", 0}}},
        {"delete", "Delete channel", ChatAction{A::DeleteChannel{"c2"}}, true}}},
      {"chat.category:cat",
       {{"open", "Open category", ChatOperation{O::OpenCategory{"ws", "cat"}}},
        {"rename", "Rename category", category_name},
        {"collapse", "Collapse category", ChatAction{A::SetCategoryCollapsed{"cat", true}}},
        {"delete", "Delete category", ChatAction{A::DeleteCategory{"cat"}}, true}}},
      {"chat.category:cat_c",
       {{"open", "Open category", ChatOperation{O::OpenCategory{"ws", "cat_c"}}},
        {"rename", "Rename category", category_name},
        {"expand", "Expand category", ChatAction{A::SetCategoryCollapsed{"cat_c", false}}},
        {"delete", "Delete category", ChatAction{A::DeleteCategory{"cat_c"}}, true}}},
      // The local user is in the call, muted: unmuting starts talking.
      {"chat.call:v_in",
       {{"open", "Open call conversation", ChatOperation{O::OpenChannel{"ws", "v_in"}}},
        {"leave", "Leave call", ChatAction{A::LeaveCall{"v_in", "u_me"}}},
        {"unmute", "Unmute", call_state("v_in", true, false, false, false)},
        {"deafen", "Deafen", call_state("v_in", false, true, true, false)},
        {"audio-only", "Audio only", call_state("v_in", false, true, false, true)}}},
      // Talking with the camera off: muting stops talking; deafening keeps the microphone.
      {"chat.call:v_live",
       {{"open", "Open call conversation", ChatOperation{O::OpenChannel{"ws", "v_live"}}},
        {"leave", "Leave call", ChatAction{A::LeaveCall{"v_live", "u_me"}}},
        {"mute", "Mute", call_state("v_live", false, true, false, true)},
        {"deafen", "Deafen", call_state("v_live", true, false, true, true)},
        {"enable-camera", "Enable camera", call_state("v_live", true, false, false, false)}}},
      {"chat.call:v_out",
       {{"open", "Open call conversation", ChatOperation{O::OpenChannel{"ws", "v_out"}}},
        {"join", "Join call", ChatAction{A::JoinCall{"v_out", "u_me"}}}}},
      {"chat.message:m1",
       {{"open", "Reveal message", ChatOperation{O::RevealMessage{"ws", "c1", "m1", {}}}},
        {"edit", "Edit message", Text{"Message", "new text\u2026"}},
        {"react", "Add reaction", Text{"Emoji", "\U0001F44D"}},
        {"pin", "Pin message", ChatAction{A::PinMessage{"c1", "m1", true}}},
        {"delete", "Delete message", ChatAction{A::DeleteMessage{"c1", "m1"}}, true}}},
      {"chat.message:m2",
       {{"open", "Reveal message", ChatOperation{O::RevealMessage{"ws", "c1", "m2", "m1"}}},
        {"edit", "Edit message", Text{"Message", "new text\u2026"}},
        {"react", "Add reaction", Text{"Emoji", "\U0001F44D"}},
        {"unpin", "Unpin message", ChatAction{A::PinMessage{"c1", "m2", false}}},
        {"delete", "Delete message", ChatAction{A::DeleteMessage{"c1", "m2"}}, true}}},
      {"chat.attachment:m1",
       {{"open-message", "Reveal shared message",
         ChatOperation{O::RevealMessage{"ws", "c1", "m1", {}}}}}},
      {"chat.reaction:m1:\U0001F44D",
       {{"open-message", "Reveal message", ChatOperation{O::RevealMessage{"ws", "c1", "m1", {}}}},
        {"remove", "Remove my reaction",
         ChatAction{A::RemoveReaction{"c1", "m1", "\U0001F44D", "u_me"}}}}},
      {"chat.reaction:m1:\U0001F389",
       {{"open-message", "Reveal message", ChatOperation{O::RevealMessage{"ws", "c1", "m1", {}}}},
        {"add", "Add my reaction", ChatAction{A::AddReaction{"c1", "m1", "\U0001F389", "u_me"}}}}},
  };

  // Every case resolves against the same shared fixture document.
  crdt::Document doc = testing::resource_document();
  // The snapshot names the local user and the workspace and carries no mention candidates.
  ResourceSnapshot snapshot{"u_me", "ws", {}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::optional<vesk_actions::Resource> resource = resource_for(doc, snapshot, c.address);
    ASSERT_TRUE(resource.has_value());
    // The count is asserted first and the actual names are printed on a mismatch, so the per-row
    // checks run only when the lists line up.
    ASSERT_EQ(resource->actions.size(), c.rows.size())
        << ::testing::PrintToString(testing::action_names(*resource));
    for (std::size_t i = 0; i < c.rows.size(); ++i) expect_spec(resource->actions[i], c.rows[i]);
  }
}

TEST(ResourceActions, TriggeringAttachYieldsAnEffectOperationOfTheTrimmedPath) {
  crdt::Document doc = testing::resource_document();
  auto conversation = resource_for(doc, {"u_me", "ws", {}}, "chat.channel:c1");
  ASSERT_TRUE(conversation.has_value());
  const vesk_actions::ActionSpec* attach = conversation->find_action("attach");
  ASSERT_NE(attach, nullptr);
  EXPECT_EQ(attach->operation_class, static_cast<std::uint8_t>(OperationClass::Effect));
  // Surrounding spaces and the trailing newline are trimmed, while the space inside the path is
  // kept.
  EXPECT_EQ(operation_of(trigger(*attach, "  /var/workspace/a b.pdf \n")),
            (ChatOperation{O::ImportAttachment{"c1", "/var/workspace/a b.pdf"}}));
  // Without a value the path is empty, which the window's executor refuses.
  EXPECT_EQ(operation_of(trigger(*attach)), (ChatOperation{O::ImportAttachment{"c1", ""}}));
}

TEST(ResourceActions, PostFromAnAddressMentionsTheWindowsCandidates) {
  crdt::Document doc = testing::resource_document();
  std::vector<MentionCandidate> candidates = {{"u_ann", "Ann Lee", false}};
  auto conversation = resource_for(doc, {"u_me", "ws", candidates}, "chat.channel:c1");
  ASSERT_TRUE(conversation.has_value());
  // The text is kept as typed, leading space included. The mention starts at byte 4 and covers the
  // 8 bytes of "@ann lee", so the candidate's display name matches regardless of case.
  ChatAction sent = action_of(trigger(*conversation->find_action("post"), " hi @ann lee!"));
  const auto& send = std::get<A::SendMessage>(sent.value);
  EXPECT_EQ(send.text, " hi @ann lee!");
  EXPECT_EQ(send.mentions, (std::vector<Mention>{{"u_ann", 4, 8, false}}));
  EXPECT_EQ(send.channel, "c1");
  EXPECT_EQ(send.author, "u_me");
}

}  // namespace
}  // namespace chat::actions
