// The program itself in a real window under Xvfb: in a call, the floating call panel dragged out
// of the window by its header becomes a window of its own that paints the panel; closing that
// window brings the panel back into the program's window.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <vesk_ui/theme.hpp>

#include "program_run.hpp"
#include "temp_dir.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::SteadyClock;
using vesk_ui::testing::TempDir;
using vesk_ui::testing::wait_until;
using vesk_ui::testing::XClient;

constexpr const char* kSurfaceTitle = "Active call";

// The window titled exactly `title` on `display`, looked for until `limit`; none after it.
std::optional<Window> window_titled(const std::string& display, const std::string& title,
                                    SteadyClock::duration limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (true) {
    auto r = vesk_ui::testing::run_tool(
        {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, display);
    if (r.status == 0) {
      if (auto id = vesk_ui::testing::last_window_id(r.out)) return id;
    }
    if (SteadyClock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(100ms);
  }
}

TEST(CallSurfaceOutOfWindow, ThePanelDraggedOutBecomesAWindowOfItsOwnAndComesBackWhenClosed) {
  if (!vesk_ui::testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // Room right of the centred 1280 x 800 window for the panel's own window.
  vesk_ui::testing::XvfbServer server("2400x1000x24");
  if (!server.ok()) GTEST_SKIP() << "no virtual display: " << server.problem();
  TempDir data, runtime;
  const std::string& display = server.display();
  // No session bus (nothing to hand the call to), no camera.
  ProgramRun run(display, data.path(),
                 {{},
                  {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=" + runtime.path().string(),
                   "GST_PLUGIN_FEATURE_RANK=v4l2src:NONE,pipewiresrc:NONE,libcamerasrc:NONE"}});
  ASSERT_TRUE(run.started());
  const std::optional<Window> window = testing::find_program_window(display, 30s);
  ASSERT_TRUE(window) << "the window did not appear";
  XClient x(display);
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(wait_until([&] { return x.pixel(*window, 640, 760).value_or(0) != 0; }, 30s))
      << "the window painted no frame";
  const std::optional<XClient::Geometry> main = x.geometry(*window);
  ASSERT_TRUE(main);
  ASSERT_EQ(main->width, 1280);

  const vesk_ui::Theme theme = vesk_ui::Theme::dark();
  const unsigned long panel_bg = theme.panel_bg.to_rgb();
  const int button_x = static_cast<int>(1280 - theme.pane_inset - theme.padding / 2);
  ASSERT_TRUE(testing::xdotool(display, {"mousemove", "--window", std::to_string(*window),
                                         std::to_string(button_x), "30", "click", "1"}));
  ASSERT_TRUE(
      wait_until([&] { return x.pixel(*window, button_x, 30) == theme.accent.to_rgb(); }, 30s))
      << "the header's call button did not join the call";

  // The attached panel: its floating rectangle 50.5 % and 30 % into the window, 25 % by 23 % of
  // it, its header band the 30 units above the rectangle's chrome top (40 above it).
  const int header_x = 780, header_y = 222;
  ASSERT_TRUE(wait_until([&] { return x.pixel(*window, header_x, header_y) == panel_bg; }, 10s))
      << "the floating panel is not painted in the window";

  // Pressed on its header and dragged out of the window's right edge.
  const auto step = [&](int wx, int wy) {
    const bool ok = testing::xdotool(
        display, {"mousemove", std::to_string(main->x + wx), std::to_string(main->y + wy)});
    std::this_thread::sleep_for(120ms);
    return ok;
  };
  ASSERT_TRUE(step(800, 215));
  ASSERT_TRUE(testing::xdotool(display, {"mousedown", "1"}));
  for (auto [wx, wy] : std::vector<std::pair<int, int>>{
           {850, 215}, {1000, 220}, {1200, 230}, {1350, 240}, {1450, 250}, {1500, 260}}) {
    ASSERT_TRUE(step(wx, wy));
  }
  ASSERT_TRUE(testing::xdotool(display, {"mouseup", "1"}));

  const std::optional<Window> surface = window_titled(display, kSurfaceTitle, 15s);
  ASSERT_TRUE(surface) << "no window of its own appeared for the panel";
  const std::optional<XClient::Geometry> at = x.geometry(*surface);
  ASSERT_TRUE(at);
  EXPECT_GT(at->x + at->width, main->x + 1280) << "the panel's window lies out of the window";
  // It shows the panel (grown by 8 on every side): the header band at the same spot of the
  // panel as in the window.
  EXPECT_TRUE(wait_until(
      [&] { return x.pixel(*surface, 8 + (header_x - 634), 8 + (header_y - 200)) == panel_bg; },
      10s))
      << "the panel is not painted in its own window";
  EXPECT_TRUE(wait_until([&] { return x.pixel(*window, header_x, header_y) != panel_bg; }, 10s))
      << "the window still paints the panel";

  // A press on its microphone button (the first of the row along the panel's bottom) reaches
  // the call: the button shows the microphone off.
  const int mute_x = 8 + 12 + 6, mute_y = at->height - 8 - 21;
  const std::optional<unsigned long> unmuted = x.pixel(*surface, mute_x, mute_y);
  ASSERT_TRUE(testing::xdotool(display, {"mousemove", std::to_string(at->x + mute_x),
                                         std::to_string(at->y + mute_y), "click", "1"}));
  EXPECT_TRUE(wait_until([&] { return x.pixel(*surface, mute_x, mute_y) != unmuted; }, 10s))
      << "the button on the panel's window did nothing";

  // Closing the panel's window asks it back into the program's window, where it stays put
  // under the pointer: the drag that took it out ended with the release.
  ASSERT_TRUE(x.request_close(*surface));
  EXPECT_TRUE(wait_until([&] { return !window_titled(display, kSurfaceTitle, 0s); }, 10s))
      << "the panel's window stayed open";
  ASSERT_TRUE(step(300, 600));
  EXPECT_TRUE(wait_until([&] { return x.pixel(*window, header_x, header_y) == panel_bg; }, 10s))
      << "the panel did not come back into the window";
  EXPECT_EQ(x.pixel(*window, button_x, 30), theme.accent.to_rgb()) << "still in the call";

  // And it can be taken out again.
  ASSERT_TRUE(step(800, 215));
  ASSERT_TRUE(testing::xdotool(display, {"mousedown", "1"}));
  for (auto [wx, wy] : std::vector<std::pair<int, int>>{{1000, 220}, {1350, 240}, {1500, 260}}) {
    ASSERT_TRUE(step(wx, wy));
  }
  ASSERT_TRUE(testing::xdotool(display, {"mouseup", "1"}));
  EXPECT_TRUE(window_titled(display, kSurfaceTitle, 15s)) << "the panel did not go out again";

  ASSERT_TRUE(x.request_close(*window));
  EXPECT_TRUE(run.wait_for_clean_exit(30s)) << "the program did not close cleanly";
}

}  // namespace
}  // namespace chat::app
