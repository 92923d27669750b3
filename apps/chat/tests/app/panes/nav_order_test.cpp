/*
 * Checks the navigation pane's pure ordering helpers on hand-built conversation lists, with no
 * window or document involved. It covers the sum of unread counts, the inbox comparator used
 * through std::stable_sort, and the lookup of a group's first text conversation. Each test builds
 * its channels with conv and compares ids or counts.
 */
#include "app/panes/nav_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace chat::app {
namespace {

// Builds a channel with only the fields these helpers read; unread defaults to 0, kind to Text and
// archived to false, so a case names just what it varies.
doc::Channel conv(std::string id, std::string ws, std::string cat, std::uint32_t order,
                  std::uint32_t unread = 0, doc::ChannelKind kind = doc::ChannelKind::Text,
                  bool archived = false) {
  doc::Channel c;
  c.id = std::move(id);
  c.workspace = std::move(ws);
  c.category = std::move(cat);
  c.order = order;
  c.unread = unread;
  c.kind = kind;
  c.archived = archived;
  return c;
}

TEST(NavOrder, TotalUnreadSumsEveryConversation) {
  const std::vector<doc::Channel> cs = {conv("a", "w", "", 0, 3), conv("b", "x", "", 0, 0),
                                        conv("c", "w", "k", 1, 97)};
  // 3 + 0 + 97 = 100: counts from another workspace and category are added too, and an empty list
  // gives 0.
  EXPECT_EQ(total_unread(cs), 100u);
  EXPECT_EQ(total_unread({}), 0u);
}

TEST(NavOrder, InboxPutsMoreUnreadFirstThenLowerOrder) {
  std::vector<doc::Channel> cs = {conv("quiet", "w", "", 0), conv("busy", "w", "", 5, 9),
                                  conv("some", "w", "", 1, 2), conv("first", "w", "", 0, 2)};
  // Busy (9 unread) leads; first and some both have 2 and fall back to order 0 before 1; quiet has
  // none and comes last despite order 0. stable_sort keeps list order for anything the comparator
  // calls equal.
  std::stable_sort(cs.begin(), cs.end(), inbox_order_less);
  std::vector<std::string> ids;
  for (const auto& c : cs) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"busy", "first", "some", "quiet"}));
}

TEST(NavOrder, FirstChannelByOrderTakesTheLowestTextConversationOfTheGroup) {
  struct Case {
    const char* name;
    std::vector<doc::Channel> conversations;
    const char* expected;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {"lowest order wins", {conv("b", "w", "k", 2), conv("a", "w", "k", 1)}, "a"},
      {"a tie keeps list order", {conv("b", "w", "k", 1), conv("a", "w", "k", 1)}, "b"},
      {"voice is skipped",
       {conv("v", "w", "k", 0, 0, doc::ChannelKind::Voice), conv("t", "w", "k", 4)},
       "t"},
      {"archived is skipped",
       {conv("old", "w", "k", 0, 0, doc::ChannelKind::Text, true), conv("t", "w", "k", 4)},
       "t"},
      {"other workspace or category is skipped",
       {conv("x", "other", "k", 0), conv("y", "w", "", 0)},
       nullptr},
      {"empty", {}, nullptr},
  };
  for (const Case& c : cases) {
    // Every case asks for workspace w and category k; the tie case expects b, the earlier of two
    // order-1 entries in the list.
    const auto found = first_channel_by_order(c.conversations, "w", "k");
    if (c.expected == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.name;
    } else {
      ASSERT_TRUE(found.has_value()) << c.name;
      EXPECT_EQ(found->id, c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace chat::app
