// The program itself in a real window under Xvfb: Ctrl+K opens the search box, a word of an old
// message finds it, and Enter brings that message into view in its conversation.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/data_dir.hpp"
#include "app/draw/composer_layout.hpp"
#include "app/draw/window_layout.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"
#include "doc/seeds.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"
#include "vesk_ui/persist.hpp"
#include "vesk_ui/theme.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::run_tool;
using vesk_ui::testing::TempDir;
using vesk_ui::testing::wait_until;
using vesk_ui::testing::XClient;

constexpr int kMessages = 150;
constexpr int kOldMessage = 40;  // far above the newest ones the window opens at
constexpr std::string_view kWord = "zephyrine";

// The first-run workspace with a long #general: the old message holds the word searched for.
void write_long_conversation(const std::filesystem::path& data) {
  vesk_ui::persist::DocumentStore store =
      vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, document_path(data));
  crdt::Document& doc = store.document();
  doc::seed_default_workspace(doc, "u_seed", "Sam Seed", "SS");
  doc::put_person(doc, "u_ann", "Ann Lee", "AL", 2, doc::PresenceStatus::Online);
  for (int i = 0; i < kMessages; ++i) {
    doc::NewMessage m;
    m.author = i % 2 == 0 ? "u_ann" : "u_seed";
    m.ts = 1782400000 + i * 60;
    m.text = i == kOldMessage ? "the " + std::string(kWord) + " build finally passed"
                              : "status update number " + std::to_string(i);
    doc::insert_message(doc, "c_general", "m_" + std::to_string(i), m);
  }
  store.persist();
}

unsigned long rgb_of(vesk_ui::Color c) {
  return c.to_rgb() & 0xFFFFFF;
}

bool near(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16}) {
    const long da = static_cast<long>((a >> shift) & 0xFF);
    const long db = static_cast<long>((b >> shift) & 0xFF);
    if (std::labs(da - db) > 3) return false;
  }
  return true;
}

class SearchAndReveal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vesk_ui::testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    server_ = std::make_unique<vesk_ui::testing::XvfbServer>("1280x800x24");
    if (!server_->ok()) GTEST_SKIP() << "no virtual display: " << server_->problem();
    ASSERT_FALSE(data_.path().empty());
  }

  std::optional<Window> find_window() {
    std::optional<Window> found;
    wait_until(
        [&] {
          auto r = run_tool({"xdotool", "search", "--name", "^vesk-chat$"}, server_->display());
          if (r.status == 0 && !r.out.empty()) found = std::stoul(r.out);
          return found.has_value();
        },
        30s);
    return found;
  }

  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run_tool(args, server_->display(), 10s).status == 0;
  }

  std::unique_ptr<vesk_ui::testing::XvfbServer> server_;
  TempDir data_;
};

TEST_F(SearchAndReveal, ControlKFindsAnOldMessageAndEnterScrollsItIntoView) {
  write_long_conversation(data_.path());
  ProgramRun run(server_->display(), data_.path());
  ASSERT_TRUE(run.started());
  const std::optional<Window> window = find_window();
  ASSERT_TRUE(window.has_value()) << "the window did not appear";
  XClient x(server_->display());
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(wait_until([&] { return x.pixel(*window, 640, 760).value_or(0) != 0; }, 30s))
      << "the window painted no frame";

  // The revealed message is centred in the list, on a lifted band that starts at the list's
  // left edge; the same spot shows the bare window while the newest messages are in view.
  const vesk_ui::Theme theme = vesk_ui::Theme::dark();
  const double list_top = kHeaderHeight;
  const double list_bottom = main_composer_rect(kNavPaneWidth, 1280, 800, 1.0, 18).y0 - 6;
  const int probe_x = static_cast<int>(kNavPaneWidth) + 6;
  const int probe_y = static_cast<int>((list_top + list_bottom) / 2);
  auto probe = [&] { return x.pixel(*window, probe_x, probe_y).value_or(0); };
  ASSERT_TRUE(near(probe(), rgb_of(theme.window_bg))) << std::hex << probe();

  const std::string id = std::to_string(*window);
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "640", "400"}));
  ASSERT_TRUE(xdotool({"key", "--window", id, "ctrl+k"}));
  // The box dims the window behind it.
  ASSERT_TRUE(wait_until([&] { return !near(probe(), rgb_of(theme.window_bg)); }, 30s))
      << "Ctrl+K opened no search box";
  ASSERT_TRUE(xdotool({"type", "--delay", "30", std::string(kWord)}));
  // Enter opens the first hit once there is one; until the box lists it, Enter does nothing.
  const unsigned long band = rgb_of(vesk_ui::Colors::lift(0.45f, theme.tokens));
  ASSERT_TRUE(wait_until(
      [&] {
        if (near(probe(), band)) return true;
        xdotool({"key", "--window", id, "Return"});
        std::this_thread::sleep_for(300ms);
        return near(probe(), band);
      },
      30s))
      << "the message was not revealed: " << std::hex << probe();

  ASSERT_TRUE(x.request_close(*window));
  ASSERT_TRUE(run.wait_for_clean_exit(30s)) << "the program did not close cleanly";
}

}  // namespace
}  // namespace chat::app
