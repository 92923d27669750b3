/*
 * Checks that each chat action constructor builds its matching variant from its arguments in the
 * order given, by comparing it with a value built by hand. A failing case prints the expected
 * action as JSON. The call-state cases pin how the constructor places talking, muted, deafened and
 * audio-only into the variant.
 */
#include "actions/action_constructors.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "json/json.hpp"

namespace chat::actions {
namespace {

namespace A = chat_action;

TEST(ActionConstructors, BuildEachVariantFromItsArgumentsInOrder) {
  Attachment file{Attachment::File{"a.txt", "blob", 3}};
  std::vector<Mention> mentions = {{"u2", 0, 3, false}};
  struct Case {
    ChatAction built;
    ChatAction expected;
  };
  // The send case expects the text " t " with its spaces kept and the last field empty. The
  // call-state cases take muted, deafened and audio-only, and put talking first as their negation:
  // (true, false, true) becomes {false, true, false, true}.
  const std::vector<Case> cases = {
      {send_message_action("c", "m", "u", 7, " t ", "p", file, mentions),
       {A::SendMessage{"c", "m", "u", 7, " t ", "p", file, mentions, std::nullopt}}},
      {edit_message_action("c", "m", "t", 8), {A::EditMessage{"c", "m", "t", 8}}},
      {delete_message_action("c", "m"), {A::DeleteMessage{"c", "m"}}},
      {add_reaction_action("c", "m", "e", "u"), {A::AddReaction{"c", "m", "e", "u"}}},
      {remove_reaction_action("c", "m", "e", "u"), {A::RemoveReaction{"c", "m", "e", "u"}}},
      {pin_message_action("c", "m", true), {A::PinMessage{"c", "m", true}}},
      {create_channel_action("w", "k", "c", "n", ChannelKind::Voice),
       {A::CreateChannel{"w", "k", "c", "n", ChannelKind::Voice}}},
      {create_category_action("w", "k", "n"), {A::CreateCategory{"w", "k", "n"}}},
      {rename_category_action("k", "n"), {A::RenameCategory{"k", "n"}}},
      {delete_category_action("k"), {A::DeleteCategory{"k"}}},
      {set_category_collapsed_action("k", true), {A::SetCategoryCollapsed{"k", true}}},
      {reorder_channel_action("c", true), {A::ReorderChannel{"c", true}}},
      {rename_channel_action("c", "n"), {A::RenameChannel{"c", "n"}}},
      {delete_channel_action("c"), {A::DeleteChannel{"c"}}},
      {archive_channel_action("c", true), {A::ArchiveChannel{"c", true}}},
      {mark_read_action("c", "u", 4), {A::MarkRead{"c", "u", 4}}},
      {join_call_action("c", "u"), {A::JoinCall{"c", "u"}}},
      {leave_call_action("c", "u"), {A::LeaveCall{"c", "u"}}},
      // Talking is always the opposite of muted.
      {set_call_state_action("c", "u", true, false, true),
       {A::SetCallState{"c", "u", false, true, false, true}}},
      {set_call_state_action("c", "u", false, true, false),
       {A::SetCallState{"c", "u", true, false, true, false}}},
  };
  // Every case is checked even after a failure, and each failure prints the expected action.
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << json::to_text(c.expected);
}

}  // namespace
}  // namespace chat::actions
