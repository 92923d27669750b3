/*
 * Tests the text handlers that turn typed text into chat actions or encoded operations: posting,
 * renaming, reacting, creating channels and categories, editing, and attaching a file, plus
 * now_secs_or_zero. Each *_handler call returns a pointer to a callable; the test dereferences it,
 * passes in the text, and decodes the result with action_of or operation_of. Names and emoji are
 * trimmed, while message text is kept exactly as typed, and blank names for new objects get
 * defaults. New ids are a prefix followed by a version 4 UUID, and one handler is called from four
 * threads to show that the ids it makes stay distinct.
 */
#include "actions/text_handlers.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "actions/new_ids.hpp"
#include "resource_test_support.hpp"

namespace chat::actions {
namespace {

using testing::action_of;
using testing::operation_of;
namespace A = chat_action;

// The UUID is expected as 32 lower-case hex digits with no dashes. In that form, index 12 holds
// the version digit and index 16 the variant digit, which must be one of 8, 9, a or b.
bool is_prefixed_uuid(const std::string& id, const std::string& prefix) {
  return std::regex_match(id, std::regex(prefix + "[0-9a-f]{32}")) &&
         // Version 4, RFC variant.
         id[prefix.size() + 12] == '4' &&
         std::string("89ab").find(id[prefix.size() + 16]) != std::string::npos;
}

TEST(TextHandlers, PostSendsTheTextUntrimmedWithItsMentions) {
  std::vector<MentionCandidate> candidates = {{"u_ann", "Ann", false}};
  auto post = post_message_handler(candidates, "c1", "u_me");
  // The send time is only bounded by two clock readings, one taken before the call and one after,
  // since the exact second cannot be known in advance.
  std::int64_t before = now_secs_or_zero();
  ChatAction sent = action_of((*post)("  hi @Ann "));
  std::int64_t after = now_secs_or_zero();
  const auto& send = std::get<A::SendMessage>(sent.value);
  EXPECT_TRUE(is_prefixed_uuid(send.id, "m_")) << send.id;
  EXPECT_EQ(send.channel, "c1");
  EXPECT_EQ(send.author, "u_me");
  EXPECT_GE(send.ts, before);
  EXPECT_LE(send.ts, after);
  EXPECT_EQ(send.text, "  hi @Ann ");
  // Offsets count the leading blanks.
  EXPECT_EQ(send.mentions, (std::vector<Mention>{{"u_ann", 5, 4, false}}));
  EXPECT_FALSE(send.parent || send.attachment || send.reference);

  // An empty text is sent as it is (admission decides), each time with a new id.
  ChatAction empty = action_of((*post)(""));
  EXPECT_EQ(std::get<A::SendMessage>(empty.value).text, "");
  // Each call makes a fresh id, even when the text is the same or empty.
  EXPECT_NE(std::get<A::SendMessage>(empty.value).id, send.id);
}

TEST(TextHandlers, NamesAndEmojiAreTrimmedAndBlankNamesGetDefaults) {
  EXPECT_EQ(action_of((*rename_channel_handler("c1"))("  launch \n")),
            (ChatAction{A::RenameChannel{"c1", "launch"}}));
  // A blank rename gives an empty name. Only the create handlers below fill in a default name.
  EXPECT_EQ(action_of((*rename_channel_handler("c1"))("   ")),
            (ChatAction{A::RenameChannel{"c1", ""}}));
  // A trailing no-break space counts as white space and is trimmed, just like a tab.
  EXPECT_EQ(action_of((*rename_category_handler("k1"))("\tTeam\u00A0")),
            (ChatAction{A::RenameCategory{"k1", "Team"}}));
  EXPECT_EQ(action_of((*react_handler("c1", "m1", "u_me"))(" \U0001F44D ")),
            (ChatAction{A::AddReaction{"c1", "m1", "\U0001F44D", "u_me"}}));

  // A blank name for a new channel becomes "new-channel". The channel is created as Text, with no
  // category, in the given workspace.
  ChatAction channel = action_of((*new_channel_handler("ws"))("  "));
  const auto& create = std::get<A::CreateChannel>(channel.value);
  EXPECT_TRUE(is_prefixed_uuid(create.id, "c_")) << create.id;
  EXPECT_EQ(create.name, "new-channel");
  EXPECT_EQ(create.category, "");
  EXPECT_EQ(create.workspace, "ws");
  EXPECT_EQ(create.kind, ChannelKind::Text);
  EXPECT_EQ(std::get<A::CreateChannel>(action_of((*new_channel_handler("ws"))(" ops ")).value).name,
            "ops");

  // A new category with an empty name is called "New Category", and its id has the "cat_" prefix.
  ChatAction category = action_of((*new_category_handler("ws"))(""));
  const auto& made = std::get<A::CreateCategory>(category.value);
  EXPECT_TRUE(is_prefixed_uuid(made.id, "cat_")) << made.id;
  EXPECT_EQ(made.name, "New Category");
  EXPECT_EQ(made.workspace, "ws");
}

TEST(TextHandlers, EditKeepsTheTextAsTypedAndStampsTheTime) {
  std::int64_t before = now_secs_or_zero();
  ChatAction edited = action_of((*edit_message_handler("c1", "m1"))(" new text "));
  const auto& edit = std::get<A::EditMessage>(edited.value);
  EXPECT_EQ(edit.channel, "c1");
  EXPECT_EQ(edit.id, "m1");
  EXPECT_EQ(edit.text, " new text ");
  // Only a lower bound on the edit time is checked here.
  EXPECT_GE(edit.ts, before);
}

TEST(TextHandlers, AttachEncodesAnOperationOfTheTrimmedPath) {
  // The second argument names the operation encoding. Only the path is trimmed before it is placed
  // in ImportAttachment.
  auto encoded = (*attach_handler("c1", "chat.operation"))(" /var/workspace/report.pdf ");
  EXPECT_EQ(operation_of(encoded),
            (ChatOperation{ChatOperation::ImportAttachment{"c1", "/var/workspace/report.pdf"}}));
}

TEST(TextHandlers, MayBeCalledFromManyThreadsAtOnce) {
  auto post = post_message_handler({{"u_ann", "Ann", false}}, "c1", "u_me");
  std::vector<std::string> ids(400);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Thread t handles the indices t, t+4, t+8 and so on, so no two threads ever write the same
    // slot of ids.
    threads.emplace_back([&, t] {
      for (int i = t; i < 400; i += 4) {
        auto encoded = (*post)("@Ann " + std::to_string(i));
        ids[static_cast<std::size_t>(i)] = std::get<A::SendMessage>(action_of(encoded).value).id;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // If any id were repeated, the set would hold fewer than 400 entries.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(NowSecsOrZero, WholeSecondsAndZeroBeforeTheEpoch) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // Times before the epoch clamp to 0. Even half a second before it gives 0 and not -1.
  EXPECT_EQ(now_secs_or_zero(system_clock::time_point(seconds(-5))), 0);
  EXPECT_EQ(now_secs_or_zero(system_clock::time_point(milliseconds(-500))), 0);
  // Partial seconds are cut off rather than rounded: 1500 ms gives 1.
  EXPECT_EQ(now_secs_or_zero(system_clock::time_point(milliseconds(1500))), 1);
  EXPECT_EQ(now_secs_or_zero(system_clock::time_point(seconds(1782477600))), 1782477600);
}

}  // namespace
}  // namespace chat::actions
