// The program itself in a real window under Xvfb: a right click on a conversation row opens its
// menu, "Rename" puts the name into the rename box, what is typed and confirmed with Enter shows
// in the sidebar and is in the document; a click on another conversation shows it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vesk_ui/context_menu.hpp>

#include "app/data_dir.hpp"
#include "doc/access.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"
#include "doc/readers.hpp"
#include "drawn_window_fixture.hpp"
#include "program_run.hpp"
#include "program_window_test.hpp"
#include "temp_dir.hpp"
#include "vesk_ui/persist.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::wait_until;
using vesk_ui::testing::XClient;

constexpr int kAlphaMessages = 3;
const std::string kNewName = "renamed-beta";

// A workspace of two conversations: "beta" first (shown at start), then "alpha" with messages
// from Ann that the local user has not read.
void fill(crdt::Document& doc) {
  doc::put_or_stop(doc, crdt::ROOT, "seeded", true);
  doc::put_workspace(doc, "ws_e2e", "Studio", "ST", 2, 0);
  doc::put_category(doc, "cat_e2e", "ws_e2e", "Channels", 0);
  doc::put_channel(doc, "c_beta", "ws_e2e", "cat_e2e", "beta", "", doc::ChannelKind::Text, 0);
  doc::put_channel(doc, "c_alpha", "ws_e2e", "cat_e2e", "alpha", "", doc::ChannelKind::Text, 1);
  doc::put_person(doc, "u_ann", "Ann Lee", "AL", 2, doc::PresenceStatus::Online);
  for (int i = 0; i < kAlphaMessages; ++i) {
    doc::NewMessage m;
    m.author = "u_ann";
    m.ts = 1782400000 + i;
    m.text = "alpha note " + std::to_string(i);
    doc::insert_message_with_new_id(doc, "c_alpha", m);
  }
}

// Where the window draws what the test points at, from the same drawing in this process.
struct Geometry {
  HitRegion beta, alpha;
  vesk_ui::Rect rename_item;  // "Rename" in the menu opened at the middle of beta's row
  double new_name_right = 0;  // where the new name ends, drawn in the row
  double old_name_right = 0;
};

Geometry window_geometry() {
  testing::DrawnWindow w;
  fill(w.doc());
  w.render();
  Geometry g{w.region(hit::Channel{"c_beta"}), w.region(hit::Channel{"c_alpha"}), {}, 0, 0};
  vesk_ui::ContextMenu menu(std::vector<vesk_ui::ContextMenuItem>(5));
  const vesk_ui::Point at = testing::middle(g.beta);
  menu.open_at_clamped(static_cast<float>(at.x), static_cast<float>(at.y), {0, 0, 1280, 800});
  g.rename_item = *menu.item_rect(2);
  vesk_ui::TextRenderer text;
  const double name_x = g.beta.x0 + 32;
  g.new_name_right = name_x + text.measure(kNewName, 14).width;
  g.old_name_right = name_x + text.measure("beta", 14).width;
  return g;
}

class SidebarMenuRename : public testing::ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vesk_ui::persist::DocumentStore store =
        vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, document_path(data_.path()));
    fill(store.document());
    ASSERT_FALSE(store.persist().has_value());
  }

  bool click(Window window, vesk_ui::Point at, int button) {
    return xdotool({"mousemove", "--window", std::to_string(window),
                    std::to_string(static_cast<int>(at.x)), std::to_string(static_cast<int>(at.y)),
                    "click", std::to_string(button)});
  }
};

// The right end of the text drawn in a sidebar row: the last column, left of the row's right
// padding, where a pixel around the row's middle differs from the row's own background.
std::optional<int> text_right_end(XClient& x, Window window, const HitRegion& row) {
  const int m = static_cast<int>((row.y0 + row.y1) / 2);
  const std::optional<unsigned long> bg = x.pixel(window, static_cast<int>(row.x1) - 4, m);
  if (!bg) return std::nullopt;
  for (int px = static_cast<int>(row.x1) - 10; px > static_cast<int>(row.x0) + 30; --px) {
    for (int py = m - 6; py <= m + 6; ++py) {
      if (x.pixel(window, px, py) != bg) return px;
    }
  }
  return std::nullopt;
}

TEST_F(SidebarMenuRename, RenameFromTheMenuThenOpenAnotherConversation) {
  const Geometry g = window_geometry();
  {
    ProgramRun run(display(), data_.path());
    ASSERT_TRUE(run.started());
    const std::optional<Window> window = painted_window();
    ASSERT_TRUE(window.has_value()) << "the window did not appear or painted no frame";
    XClient x(display());
    ASSERT_TRUE(x.ok());
    auto name_end_near = [&](double expected) {
      const std::optional<int> end = text_right_end(x, *window, g.beta);
      return end && std::abs(*end - expected) <= 3;
    };
    ASSERT_TRUE(wait_until([&] { return name_end_near(g.old_name_right); }, 30s))
        << "the sidebar does not show beta's row where it is expected";

    const vesk_ui::Point item = g.rename_item.center();
    const std::optional<unsigned long> under_menu = x.pixel(*window, int(item.x), int(item.y));
    ASSERT_TRUE(click(*window, testing::middle(g.beta), 3));
    ASSERT_TRUE(
        wait_until([&] { return x.pixel(*window, int(item.x), int(item.y)) != under_menu; }, 30s))
        << "no menu opened on the right click";
    ASSERT_TRUE(click(*window, item, 1));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", kNewName}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(wait_until([&] { return name_end_near(g.new_name_right); }, 30s))
        << "the sidebar does not show the new name";

    // The top of the message list, where alpha's first messages go; beta shows nothing there.
    auto list_top = [&] {
      std::vector<std::optional<unsigned long>> pixels;
      for (int py = 80; py < 200; py += 3) {
        for (int px = 390; px < 700; px += 3) pixels.push_back(x.pixel(*window, px, py));
      }
      return pixels;
    };
    const std::vector<std::optional<unsigned long>> before = list_top();
    ASSERT_TRUE(click(*window, testing::middle(g.alpha), 1));
    EXPECT_TRUE(wait_until([&] { return list_top() != before; }, 30s))
        << "the message list did not show alpha's messages";
    ASSERT_TRUE(x.request_close(*window));
    ASSERT_TRUE(run.wait_for_clean_exit(30s)) << "the program did not close cleanly";
  }
  vesk_ui::persist::DocumentStore store =
      vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, document_path(data_.path()));
  const crdt::Document& doc = store.document();
  std::optional<std::string> beta_name;
  for (const doc::Channel& c : doc::list_channels(doc)) {
    if (c.id == "c_beta") beta_name = c.name;
  }
  EXPECT_EQ(beta_name, kNewName);
  // The local user is the person the program added; opening alpha read its messages.
  std::optional<std::string> me;
  for (const doc::Person& p : doc::list_people(doc)) {
    if (p.id != "u_ann") me = p.id;
  }
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(doc::read_count(doc, "c_alpha", *me), kAlphaMessages);
}

}  // namespace
}  // namespace chat::app
