// The sidebar's order and grouping as a frame records them: which rows and category headers a
// frame draws, in which order, in the workspace and the inbox views; and the unread total of the
// rail.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/chat_view.hpp"
#include "app/panes/nav_order.hpp"
#include "app/panes/nav_pane.hpp"
#include "app/panes/sidebar_order.hpp"
#include "doc/message_writers.hpp"
#include "drawn_window_fixture.hpp"

namespace chat::app {
namespace {

using testing::DrawnWindow;
using K = doc::ChannelKind;

void messages(crdt::Document& doc, const std::string& channel, int count) {
  for (int i = 0; i < count; ++i) {
    doc::NewMessage m;
    m.author = "u_ann";
    m.ts = 1782400000 + i;
    m.text = "note " + std::to_string(i);
    doc::insert_message_with_new_id(doc, channel, m);
  }
}

// The sidebar as the frame's regions list it: "[cat]" for a category header, "~id" for a voice
// row, "id" for a text row.
std::vector<std::string> listed(const ChatApp& app) {
  std::vector<std::string> out;
  for (const HitRegion& r : app.hit_regions) {
    if (const auto* c = std::get_if<hit::Channel>(&r.target)) out.push_back(c->id);
    if (const auto* v = std::get_if<hit::VoiceChannel>(&r.target)) out.push_back("~" + v->id);
    if (const auto* t = std::get_if<hit::CategoryToggle>(&r.target)) {
      out.push_back("[" + t->id + "]");
    }
  }
  return out;
}

// Two workspaces: "w" with a conversation of no category, two categories given out of order and
// a voice conversation; "x" with conversations of its own.
void two_workspaces(crdt::Document& doc) {
  testing::workspace(doc, "w", "Work");
  testing::workspace(doc, "x", "Other", 1);
  doc::put_category(doc, "cat_b", "w", "Beta", 1);
  doc::put_category(doc, "cat_a", "w", "Alpha", 0);
  doc::put_category(doc, "cat_x", "x", "Elsewhere", 0);
  doc::put_channel(doc, "c_loose", "w", "", "loose", "", K::Text, 0);
  doc::put_channel(doc, "c_a2", "w", "cat_a", "a-two", "", K::Text, 1);
  doc::put_channel(doc, "c_a1", "w", "cat_a", "a-one", "", K::Text, 0);
  doc::put_channel(doc, "c_voice", "w", "cat_a", "talk", "", K::Voice, 2);
  doc::put_channel(doc, "c_b1", "w", "cat_b", "b-one", "", K::Text, 0);
  doc::put_channel(doc, "c_x1", "x", "cat_x", "x-one", "", K::Text, 0);
}

TEST(Sidebar, WorkspaceListsItsConversationsByCategoryInOrder) {
  struct Case {
    const char* what;
    std::function<void(crdt::Document&)> change;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no category first, then the categories and their rows by order",
       [](crdt::Document&) {},
       {"c_loose", "[cat_a]", "c_a1", "c_a2", "~c_voice", "[cat_b]", "c_b1"}},
      {"a collapsed category keeps its header and hides its rows",
       [](crdt::Document& d) { doc::set_category_collapsed(d, "cat_a", true); },
       {"c_loose", "[cat_a]", "[cat_b]", "c_b1"}},
      {"archived conversations are left out",
       [](crdt::Document& d) {
         doc::archive_channel(d, "c_a2", true);
         doc::archive_channel(d, "c_voice", true);
       },
       {"c_loose", "[cat_a]", "c_a1", "[cat_b]", "c_b1"}},
      {"an empty category still shows its header",
       [](crdt::Document& d) { doc::delete_channel(d, "c_b1"); },
       {"c_loose", "[cat_a]", "c_a1", "c_a2", "~c_voice", "[cat_b]"}},
      {"a reorder moves the row within its category",
       [](crdt::Document& d) { doc::reorder_channel(d, "c_a2", true); },
       {"c_loose", "[cat_a]", "c_a2", "c_a1", "~c_voice", "[cat_b]", "c_b1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawnWindow w;
    two_workspaces(w.doc());
    c.change(w.doc());
    w.app->view.current_workspace = "w";
    w.render();
    EXPECT_EQ(listed(*w.app), c.expected);
    // A header's "+" adds a conversation to that category.
    for (const HitRegion& r : w.regions_of<hit::AddChannel>()) {
      EXPECT_EQ(std::get<hit::AddChannel>(r.target).workspace, "w");
    }
    EXPECT_EQ(w.regions_of<hit::AddChannel>().size(), 2u);
    EXPECT_EQ(w.regions_of<hit::AddCategory>().size(), 1u);
  }
}

TEST(Sidebar, InboxListsTextConversationsOfEveryWorkspaceByName) {
  DrawnWindow w;
  two_workspaces(w.doc());
  testing::workspace(w.doc(), "m", "Middle", 2);  // everything archived: no heading
  doc::put_channel(w.doc(), "c_m1", "m", "", "gone", "", K::Text, 0);
  doc::archive_channel(w.doc(), "c_m1", true);
  doc::put_channel(w.doc(), "c_x2", "x", "cat_x", "x-two", "", K::Text, 1);
  doc::put_channel(w.doc(), "c_loose", "w", "", "loose", "", K::Text, 3);
  messages(w.doc(), "c_x2", 3);  // more unread: ahead of c_x1
  messages(w.doc(), "c_b1", 2);  // unread, but "Other" comes before "Work" by name
  messages(w.doc(), "c_a1", 5);  // the current conversation: read, so by order with the rest
  w.app->view.current_workspace = "w";
  w.app->view.current_conversation = "c_a1";
  w.app->inbox_view = true;
  w.render();
  EXPECT_EQ(listed(*w.app),
            (std::vector<std::string>{"c_x2", "c_x1", "c_b1", "c_a1", "c_a2", "c_loose"}));
  std::vector<std::string> headings;
  for (const InboxGroup& g : inbox_groups(w.app->view)) headings.push_back(g.workspace->name);
  EXPECT_EQ(headings, (std::vector<std::string>{"Other", "Work"}));
  // Neither categories nor the add chips belong to the inbox.
  EXPECT_TRUE(w.regions_of<hit::AddCategory>().empty());
  EXPECT_TRUE(w.regions_of<hit::CategoryToggle>().empty());
}

// A click on an inbox row opens its conversation, in its own workspace, whichever workspace is
// current: rows of other workspaces have no place in the sidebar's order to swipe from.
TEST(Sidebar, AClickOnAnInboxRowOpensItsConversation) {
  DrawnWindow w;
  two_workspaces(w.doc());
  w.app->view.current_workspace = "w";
  w.app->view.current_conversation = "c_a1";
  w.app->inbox_view = true;
  struct Click {
    const char* row;
    const char* workspace;
  };
  for (const Click& click : {Click{"c_x1", "x"}, Click{"c_b1", "w"}, Click{"c_a2", "w"}}) {
    SCOPED_TRACE(click.row);
    w.render();
    w.press(vesk_ui::PointerButtonKind::Primary,
            testing::middle(w.region(hit::Channel{click.row})));
    EXPECT_EQ(w.app->view.current_conversation, click.row);
    EXPECT_EQ(w.app->view.current_workspace, click.workspace);
    EXPECT_FALSE(w.app->drag_state.has_value());
  }
}

TEST(Sidebar, RailBadgeSumsTheUnreadOfEveryWorkspace) {
  struct Case {
    int work_unread, other_unread, current_unread;
    std::uint64_t total;
    const char* badge;
  };
  const std::vector<Case> cases = {
      {40, 59, 7, 99, "99"},  // the current conversation counts as read
      {40, 60, 0, 100, "99+"},
      {1, 0, 3, 1, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    DrawnWindow w;
    two_workspaces(w.doc());
    messages(w.doc(), "c_b1", c.work_unread);
    messages(w.doc(), "c_x1", c.other_unread);
    messages(w.doc(), "c_a1", c.current_unread);
    w.app->view.current_workspace = "w";
    w.app->view.current_conversation = "c_a1";
    w.render();
    EXPECT_EQ(total_unread(w.app->view.conversations), c.total);
    EXPECT_EQ(unread_badge_text(total_unread(w.app->view.conversations)), c.badge);
  }
}

// A workspace with one category of `rows` conversations.
void long_category(DrawnWindow& w, std::uint32_t rows) {
  testing::workspace(w.doc(), "w", "Work");
  doc::put_category(w.doc(), "cat_big", "w", "Big", 0);
  doc::put_category(w.doc(), "cat_after", "w", "After", 1);
  for (std::uint32_t i = 0; i < rows; ++i) {
    doc::put_channel(w.doc(), "c_" + std::to_string(i), "w", "cat_big", "row-" + std::to_string(i),
                     "", K::Text, i);
  }
  w.app->view.current_workspace = "w";
  w.render();
  w.frame.scene().flush();
}

TEST(Sidebar, ACategoryTooLongForTheWindowIsCutAboveTheIdentityBar) {
  // A window whose identity bar begins in the middle of the ninth row, across its name.
  DrawnWindow probe;
  long_category(probe, 20);
  const std::vector<HitRegion> tall = probe.regions_of<hit::Channel>();
  const double pitch = tall[1].y0 - tall[0].y0;
  const double bar_height = identity_bar_height(probe.frame.theme());
  const auto height = static_cast<std::uint32_t>(tall[8].y0 + (pitch - 2) / 2 + bar_height);
  const double bar_top = height - bar_height;

  DrawnWindow many({1280, height});
  long_category(many, 500);
  const std::vector<HitRegion> rows = many.regions_of<hit::Channel>();
  ASSERT_EQ(rows.size(), 9u);  // only the rows that reach into the list
  for (const HitRegion& r : rows) EXPECT_LE(r.y1, bar_top);
  EXPECT_DOUBLE_EQ(rows.back().y1, bar_top);  // the ninth, cut at the bar
  EXPECT_EQ(many.regions_of<hit::CategoryToggle>().size(), 1u) << "no room for the next category";

  // The identity bar looks the same as under a list that ends well above it: nothing of the
  // row cut at its top is painted over it.
  DrawnWindow few({1280, height});
  long_category(few, 2);
  int differing = 0;
  for (int y = static_cast<int>(bar_top) + 1; y < static_cast<int>(height); ++y) {
    for (int x = static_cast<int>(kRailWidth); x < kRailWidth + kSidebarWidth; ++x) {
      if (many.frame.scene().pixel(x, y) != few.frame.scene().pixel(x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(Sidebar, SwipedRowSlidesLeftByItsTravel) {
  DrawnWindow w;
  two_workspaces(w.doc());
  w.app->view.current_workspace = "w";
  w.render();
  const HitRegion before = w.region(hit::Channel{"c_a1"});
  // The swipe names its row by the row's place among the workspace's listed conversations.
  const std::vector<const doc::Channel*> order = sorted_channels(*w.app);
  const auto index =
      static_cast<std::size_t>(std::find_if(order.begin(), order.end(),
                                            [](const doc::Channel* c) { return c->id == "c_a1"; }) -
                               order.begin());
  ASSERT_LT(index, order.size());
  w.app->drag_state = RowSwipe{{300, 100}, {240, 110}, index};
  w.render();
  const HitRegion after = w.region(hit::Channel{"c_a1"});
  EXPECT_DOUBLE_EQ(after.x0, before.x0 - 60);
  EXPECT_DOUBLE_EQ(after.x1, before.x1 - 60);
  EXPECT_DOUBLE_EQ(w.region(hit::Channel{"c_a2"}).x0, before.x0);
  // A drag to the right moves nothing.
  w.app->drag_state = RowSwipe{{240, 100}, {300, 100}, index};
  w.render();
  EXPECT_DOUBLE_EQ(w.region(hit::Channel{"c_a1"}).x0, before.x0);
}

}  // namespace
}  // namespace chat::app
