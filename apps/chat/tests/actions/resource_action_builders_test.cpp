/*
 * Tests the builders that turn chat actions and operations into ActionSpecs: the two effect
 * descriptors, destructiveness decided by the action's kind, encoded specs that keep their type
 * name and operation class, text specs that hand the typed text to a handler, and the pass that
 * marks delete actions across a resource tree. The support helpers trigger a spec and decode the
 * result back into an action or an operation.
 */
#include "actions/resource_action_builders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/encode_action.hpp"
#include "resource_test_support.hpp"

namespace chat::actions {
namespace {

using testing::action_of;
using testing::operation_of;
using testing::trigger;
using vesk_actions::ActionSpec;
namespace A = chat_action;
namespace O = chat_operation;

TEST(EffectValues, ViewOperationsAndEverythingElse) {
  auto fields = [](const vesk_actions::EffectDescriptor& e) {
    // The enum fields are compared as ints, so these tests pin the numeric values of both
    // descriptors.
    return std::vector<int>{static_cast<int>(e.state), static_cast<int>(e.confirmation),
                            static_cast<int>(e.feedback), static_cast<int>(e.duration)};
  };
  EXPECT_EQ(fields(kViewEffect), (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(fields(kChangeEffect), (std::vector<int>{2, 1, 3, 0}));
}

TEST(ChatActionSpec, OnlyTheThreeDeletionsAreDestructive) {
  struct Case {
    ChatAction action;
    bool destructive;
  };
  // Even a default-built SendMessage is checked, to show that only the three delete kinds are
  // destructive.
  const std::vector<Case> cases = {
      {{A::DeleteMessage{"c", "m"}}, true}, {{A::DeleteCategory{"k"}}, true},
      {{A::DeleteChannel{"c"}}, true},      {{A::RemoveReaction{"c", "m", "x", "u"}}, false},
      {{A::LeaveCall{"c", "u"}}, false},    {{A::ArchiveChannel{"c", true}}, false},
      {{A::SendMessage{}}, false},
  };
  for (const Case& c : cases) {
    // The name does not decide: only the action does.
    ActionSpec spec = chat_action_spec("name", "Label", c.action);
    EXPECT_EQ(spec.is_destructive, c.destructive) << json::to_text(c.action);
    EXPECT_TRUE(spec.dispatches);
    EXPECT_EQ(spec.effect, kChangeEffect);
    // Fixed actions report operation class 0; the later tests show 1 for an effect operation and 2
    // for a view operation.
    EXPECT_EQ(spec.operation_class, 0);
    // The trigger text is ignored, and the fixed action comes back unchanged.
    EXPECT_EQ(action_of(trigger(spec, "anything")), c.action);
  }
}

TEST(EncodedSpecs, CarryTheirTypeNameAndClass) {
  ChatAction pin{A::PinMessage{"c", "m", true}};
  // A custom type name is kept in the triggered encoding in place of "chat.action".
  auto custom = encoded_action_spec("pin", "Pin", "other.type", pin);
  ASSERT_TRUE(custom.ok());
  EXPECT_EQ(trigger(custom.value()).type_name, "other.type");
  // Before marking, a fixed action does not claim to dispatch.
  EXPECT_FALSE(custom.value().dispatches);

  ChatOperation import{O::ImportAttachment{"c", "/tmp/x"}};
  auto effect =
      encoded_operation_spec("attach", "Attach", OperationClass::Effect, "chat.operation", import);
  ASSERT_TRUE(effect.ok());
  EXPECT_EQ(effect.value().operation_class, 1);
  EXPECT_EQ(effect.value().effect, kChangeEffect);
  EXPECT_EQ(effect.value().operation_type, "chat.operation");
  EXPECT_EQ(operation_of(trigger(effect.value())), import);

  ActionSpec view = chat_operation_spec("open", "Open", {O::OpenWorkspace{"w"}});
  // A view operation has class 2 and the view effect, and it neither dispatches nor is
  // destructive.
  EXPECT_EQ(view.operation_class, 2);
  EXPECT_EQ(view.effect, kViewEffect);
  EXPECT_FALSE(view.dispatches);
  EXPECT_FALSE(view.is_destructive);
}

TEST(TextSpecs, HandTheValueOrTheEmptyTextToTheHandler) {
  auto echo = std::make_shared<const std::function<vesk_actions::EncodedAction(std::string_view)>>(
      [](std::string_view text) {
        return encode_chat_action({A::RenameChannel{"c", std::string(text)}});
      });
  // The false argument reappears as the third field of the only parameter, which is named "value".
  ActionSpec spec = text_action_spec("rename", "Rename", "Name", "name\u2026", false, echo);
  ASSERT_EQ(spec.parameters.size(), 1u);
  EXPECT_EQ(spec.parameters[0], (vesk_actions::ActionParameter{"value", "Name", false}));
  EXPECT_FALSE(spec.dispatches);
  EXPECT_EQ(spec.operation_class, 0);
  // The text reaches the handler untrimmed: " x " stays " x ".
  EXPECT_EQ(action_of(trigger(spec, " x ")), (ChatAction{A::RenameChannel{"c", " x "}}));
  EXPECT_EQ(action_of(trigger(spec)), (ChatAction{A::RenameChannel{"c", ""}}));

  vesk_actions::ActionArgs other;
  other.with_text("name", "ignored");
  // A text given under any name other than "value" is ignored, so the handler receives the empty
  // text.
  EXPECT_EQ(action_of(text_value_adapter(echo, other)), (ChatAction{A::RenameChannel{"c", ""}}));
}

TEST(MarkDeleteActionsDestructive, MarksActionSpecsOfTheWholeTreeAndLeavesOperations) {
  auto fixed_action = [](std::string name) {
    return encoded_action_spec(name, name, "chat.action", {A::DeleteChannel{"c"}}).value();
  };
  ActionSpec operation_delete = encoded_operation_spec("delete", "Delete", OperationClass::View,
                                                       "chat.operation", {O::OpenWorkspace{"w"}})
                                    .value();
  vesk_actions::Resource child("child", "k", "Child");
  child.with_action(fixed_action("delete")).with_action(fixed_action("keep"));
  vesk_actions::Resource root("root", "k", "Root");
  root.with_action(fixed_action("Delete")).with_action(operation_delete).with_child(child);

  // The pass sets dispatches on every fixed action in the tree, children included. It marks as
  // destructive only those named exactly "delete", and it leaves the operation spec named "delete"
  // neither dispatching nor destructive.
  mark_delete_actions_destructive(root);
  EXPECT_TRUE(root.actions[0].dispatches);
  EXPECT_FALSE(root.actions[0].is_destructive);  // the name must be exactly "delete"
  EXPECT_FALSE(root.actions[1].dispatches);
  EXPECT_FALSE(root.actions[1].is_destructive);
  EXPECT_TRUE(root.children[0].actions[0].is_destructive);
  EXPECT_TRUE(root.children[0].actions[0].dispatches);
  EXPECT_FALSE(root.children[0].actions[1].is_destructive);
  EXPECT_TRUE(root.children[0].actions[1].dispatches);
}

}  // namespace
}  // namespace chat::actions
