/*
 * Checks the message-list helpers: grouping messages by author and time gap, UTC day and time
 * labels, row height sums, reply counts, and the scrolling of layout_message_list. The scroll
 * fixture builds a ChatApp, fixes its bounds and conversation, and lays out rows in an area from y
 * 100 to 500. layout_message_list writes scroll_offset, follow_latest, list_height and
 * reveal_pending back into the app. Tests therefore set those fields before calling layout() and
 * read them afterwards.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/draw/list_rows.hpp"
#include "app/draw/message_list.hpp"
#include "window_test_support.hpp"

namespace chat::app {
namespace {

using testing::message;

TEST(MessageGroups, OneAuthorAtMostFiveMinutesAfterTheMessageBeforeContinuesItsGroup) {
  // kMax minus kMin would overflow a signed 64-bit subtraction, so these extremes check that the
  // gap comparison stays correct in both directions.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    doc::ChatMessage before;
    doc::ChatMessage m;
    bool same;
  };
  // 300 seconds still continues a group and 301 does not. The gap is taken in either direction, so
  // a message 104 seconds earlier than the one before it still joins the group.
  const Case cases[] = {
      {"300 s later", message("m1", "u_a", 1000), message("m2", "u_a", 1300), true},
      {"301 s later", message("m1", "u_a", 1300), message("m2", "u_a", 1601), false},
      {"another author", message("m1", "u_a", 1602), message("m2", "u_b", 1603), false},
      {"earlier, within 300 s", message("m1", "u_a", 1604), message("m2", "u_a", 1500), true},
      {"earlier by 301 s", message("m1", "u_a", 1801), message("m2", "u_a", 1500), false},
      {"far apart, upwards", message("m1", "u_a", kMin), message("m2", "u_a", kMax), false},
      {"far apart, downwards", message("m1", "u_a", kMax), message("m2", "u_a", kMin), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_message_group(c.before, c.m), c.same) << c.what;
  }
}

TEST(MessageLabels, DaysCountAgainstTheFixedInstantNotTheClock) {
  struct Case {
    std::int64_t ts;
    std::string label;
  };
  // Each label is relative to kDayReference, so the results do not change with the system clock.
  // One second before the start of the "Today" day falls to "Yesterday", and older days get a
  // weekday and date. A time after the reference day gets a dated label rather than "Today", and
  // only the last case carries a year.
  const std::vector<Case> cases = {
      {kDayReference, "Today"},
      {1782432000, "Today"},      // 2026-06-26 00:00:00
      {1782431999, "Yesterday"},  // 2026-06-25 23:59:59
      {1782345600, "Yesterday"},  // 2026-06-25 00:00:00
      {1782345599, "Wednesday, June 24"},
      {1782518400, "Saturday, June 27"},  // later than the reference
      {1777593600, "Friday, May 1"},
      {1767225599, "December 31, 2025"},
  };
  for (const Case& c : cases) EXPECT_EQ(day_label(c.ts), c.label) << c.ts;
}

TEST(MessageLabels, TimesAreUtcHoursAndMinutes) {
  EXPECT_EQ(time_label(kDayReference), "12:40");
  EXPECT_EQ(time_label(0), "00:00");
  EXPECT_EQ(time_label(1782431999), "23:59");
  // A negative timestamp wraps into the previous day instead of giving a negative hour or minute.
  EXPECT_EQ(time_label(-60), "23:59");
}

TEST(MessageRows, HeightAddsThePartsThatAreThere) {
  struct Case {
    MessageRow row;
    double height;
  };
  // A first row adds 14 above it plus its header; a continuation row adds 3. Text adds a 2 gap
  // after it, editing adds 16 before the edit box, and every row ends with 4. For example, 14 + 20
  // + 18 + 2 + 4 = 58. The 2 gap appears only when there is text, as the attachment-only case
  // shows.
  const std::vector<Case> cases = {
      {{.id = "", .header_h = 20, .text_h = 18, .first = true}, 14 + 20 + 18 + 2 + 4},
      {{.id = "", .text_h = 18}, 3 + 18 + 2 + 4},
      {{.id = "", .text_h = 0, .attachment_h = 100}, 3 + 100 + 4},  // no text part
      {{.id = "", .text_h = 19, .edit_h = 30, .editing = true}, 3 + 19 + 16 + 30 + 4},
      {{.id = "", .text_h = 18, .reactions_h = 32, .edited_h = 18, .thread_h = 46},
       3 + 18 + 2 + 18 + 32 + 46 + 4},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(message_row_height(c.row), c.height);
}

TEST(MessageRows, RepliesCountForTheirParent) {
  // The fifth argument to message is the parent id, which makes r1 and r2 replies to p.
  const std::vector<doc::ChatMessage> messages = {
      message("p", "u_a", 10),
      message("r1", "u_b", 30, "x", "p"),
      message("r2", "u_c", 20, "y", "p"),
      message("q", "u_a", 40),
  };
  EXPECT_EQ(reply_count(messages, "p"), 2u);
  // 30 is the largest reply timestamp, even though r2 comes later in the list.
  EXPECT_EQ(latest_reply_ts(messages, "p"), 30);
  EXPECT_EQ(reply_count(messages, "q"), 0u);
  EXPECT_EQ(latest_reply_ts(messages, "q"), std::nullopt);
  const ReplyIndex index = index_replies(messages);
  EXPECT_EQ(index.at("p").count, 2u);
  EXPECT_EQ(index.at("p").latest_ts, 30);
  // The index holds entries only for messages that have replies.
  EXPECT_FALSE(index.contains("q"));
}

// A list of `count` messages of alternating authors, far apart so each is its own group.
std::vector<doc::ChatMessage> spread_messages(int count) {
  // Timestamps 1000 s apart with alternating authors exceed the 300 s group gap, so each message
  // becomes its own first row with a header.
  std::vector<doc::ChatMessage> messages;
  for (int i = 0; i < count; ++i) {
    messages.push_back(message("m" + std::to_string(i), i % 2 ? "u_a" : "u_b", 1000 * i));
  }
  return messages;
}

class MessageListScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = chat_app_base();
    app_->bounds = {0, 0, 1280, 800};
    app_->view.current_conversation = "c_test";
  }
  MessageListLayout layout() {
    ListGeometry g;
    g.left = 0;
    g.right = 900;
    // The list area runs from y 100 to 500, so 300 is its middle and 500 is its bottom edge.
    g.area = {0, 100, 900, 500};  // 400 high
    g.text_x = 70;
    g.text_width = 812;
    return layout_message_list(*app_, text_, theme_, g);
  }
  std::unique_ptr<ChatApp> app_;
  vesk_ui::TextRenderer text_;
  vesk_ui::Theme theme_ = vesk_ui::Theme::dark();
};

TEST_F(MessageListScroll, ShortContentStartsAtTheTop) {
  app_->view.messages = spread_messages(2);
  // With content shorter than the area there is nothing to scroll, so any offset is clamped to 0.
  app_->scroll_offset = 50;  // nothing to scroll: clamped away
  const MessageListLayout list = layout();
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_LT(list.content_height, 400);
  EXPECT_DOUBLE_EQ(list.content_top, 100);
  EXPECT_DOUBLE_EQ(app_->scroll_offset, 0);
  EXPECT_TRUE(app_->follow_latest);
  EXPECT_DOUBLE_EQ(app_->list_height, list.content_height);
}

TEST_F(MessageListScroll, LongContentEndsAtTheBottomAndClampsAtBothEnds) {
  app_->view.messages = spread_messages(40);
  struct Case {
    double requested;
    bool at_top;
  };
  // scroll_offset counts upward from the bottom-aligned position, where content_top equals base.
  // An offset of 0 or below stays at the bottom and turns follow_latest on. An offset of 1e9
  // clamps to 100 - base, which puts the content's top at the area's top.
  for (const Case& c : {Case{0, false}, Case{-500, false}, Case{1e9, true}}) {
    // SetUp runs again for each case so that one case's scroll state does not leak into the next.
    SetUp();
    app_->view.messages = spread_messages(40);
    app_->scroll_offset = c.requested;
    app_->follow_latest = false;
    const MessageListLayout list = layout();
    ASSERT_GT(list.content_height, 400);
    const double base = 500 - list.content_height;
    if (c.at_top) {
      EXPECT_DOUBLE_EQ(list.content_top, 100);
      EXPECT_DOUBLE_EQ(app_->scroll_offset, 100 - base);
      EXPECT_FALSE(app_->follow_latest);
    } else {
      EXPECT_DOUBLE_EQ(list.content_top, base);
      EXPECT_DOUBLE_EQ(app_->scroll_offset, 0);
      EXPECT_TRUE(app_->follow_latest);
    }
  }
}

TEST_F(MessageListScroll, ReadingOlderMessagesKeepsThemInPlaceWhenNewOnesArrive) {
  app_->view.messages = spread_messages(40);
  app_->scroll_offset = 300;
  app_->follow_latest = false;
  const MessageListLayout before = layout();
  const double top_before = before.content_top;
  // The new message is taken from an author who differs from the last one, far later in time, so
  // it adds a row.
  app_->view.messages.push_back(message("new", "u_c", 999999));
  const MessageListLayout after = layout();
  EXPECT_GT(after.content_height, before.content_height);
  // When not following, the layout grows scroll_offset by the added height so the content top
  // stays put.
  EXPECT_DOUBLE_EQ(after.content_top, top_before);  // the first message has not moved
  EXPECT_FALSE(app_->follow_latest);
}

TEST_F(MessageListScroll, FollowingTheLatestShowsNewMessagesAtTheBottom) {
  app_->view.messages = spread_messages(40);
  // The first layout with the fixture's default state is what leaves follow_latest on.
  layout();
  ASSERT_TRUE(app_->follow_latest);
  app_->view.messages.push_back(message("new", "u_c", 999999));
  const MessageListLayout after = layout();
  EXPECT_DOUBLE_EQ(after.content_top, 500 - after.content_height);
  EXPECT_TRUE(app_->follow_latest);
}

// A revealed message far from both ends is centred in the area. Near an end, or when the id is
// missing, the scroll clamps instead, and every case clears reveal_pending.
TEST_F(MessageListScroll, RevealCentresTheMessageOrClampsNearTheEnds) {
  struct Case {
    std::string id;
    bool centred;
  };
  for (const Case& c :
       {Case{"m20", true}, Case{"m0", false}, Case{"m39", false}, Case{"m_missing", false}}) {
    SCOPED_TRACE(c.id);
    SetUp();
    app_->view.messages = spread_messages(40);
    app_->revealed_message = c.id;
    app_->reveal_pending = true;
    const MessageListLayout list = layout();
    EXPECT_FALSE(app_->reveal_pending);
    // The first row starts 36 below content_top; the same 36 appears in the content height sum
    // further down.
    double y = list.content_top + 36;
    std::optional<double> centre;
    for (const MeasuredRow& row : list.rows) {
      if (row.row.id == c.id) centre = y + row.height / 2;
      y += row.height;
    }
    if (c.centred) {
      ASSERT_TRUE(centre);
      // 300 is the vertical middle of the area from 100 to 500.
      EXPECT_NEAR(*centre, 300, 1e-9);
    } else {
      // Clamped to an end: the content's top is at the list top or its bottom at the list's.
      const bool at_top = list.content_top == 100;
      const bool at_bottom = list.content_top == 500 - list.content_height;
      EXPECT_TRUE(at_top || at_bottom);
      if (c.id == "m0") {
        EXPECT_TRUE(at_top);
      } else {
        // Both m39 and a missing id end with the content resting on the list's bottom.
        EXPECT_TRUE(at_bottom);
      }
    }
  }
}

TEST_F(MessageListScroll, RowsAreMeasuredInGroupOrderWithTheirParts) {
  // a2 comes from the same author 10 s after a1, so it continues a1's group. The reply r gets no
  // row of its own and only adds a thread box to a1.
  app_->view.messages = {message("a1", "u_a", 0), message("a2", "u_a", 10, ""),
                         message("r", "u_b", 20, "reply", "a1")};
  app_->view.messages[1].reactions = {{"👍", {"u_b"}}};
  const MessageListLayout list = layout();
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_TRUE(list.rows[0].row.first);
  EXPECT_GT(list.rows[0].row.header_h, 0);
  EXPECT_GT(list.rows[0].row.thread_h, 0);  // a1 has a reply
  EXPECT_FALSE(list.rows[1].row.first);
  EXPECT_DOUBLE_EQ(list.rows[1].row.text_h, 0);  // empty text
  // The reactions part is at least the 26-high chip row plus 6.
  EXPECT_GE(list.rows[1].row.reactions_h, 26 + 6);
  // content_height is the 36 leading space plus each row's summed height.
  double sum = 36;
  for (const MeasuredRow& row : list.rows) sum += message_row_height(row.row);
  EXPECT_DOUBLE_EQ(list.content_height, sum);
}

}  // namespace
}  // namespace chat::app
