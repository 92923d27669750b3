#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "floating_probe_widget.hpp"
#include "vesk_ui/sdl_window.hpp"
#include "window_driver.hpp"
#include "xvfb_support.hpp"

namespace vesk_ui::sdl {
namespace {

using namespace std::chrono_literals;
using testing::FloatingProbe;
using testing::run_tool;
using testing::ScopedEnv;
using testing::SteadyClock;
using testing::wait_until;
using testing::XClient;
using testing::XvfbServer;

constexpr const char* kTitle = "floating-window";
// The panel's header in the window while attached (its default place in a 640 x 400 window).
constexpr int kHeaderX = 423, kHeaderY = 95;

class CallSurfaceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::on_path("xdotool")) {
      GTEST_SKIP() << "xdotool is not installed; the window tests need it and Xvfb (CI has both)";
    }
    // Room beside the window for the surface, so that all of it can be read back.
    server_ = std::make_unique<XvfbServer>("1600x1000x24");
    if (!server_->ok()) {
      GTEST_SKIP() << "no virtual display (" << server_->problem()
                   << "); the window tests need Xvfb (CI has it)";
    }
    display_env_ = std::make_unique<ScopedEnv>("DISPLAY", server_->display());
    driver_env_ = std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", "x11");
    settings_.title = kTitle;
    settings_.width = 640;
    settings_.height = 400;
  }

  // Xvfb refuses a connection now and then; a pointer step that could not connect did nothing
  // and is tried again.
  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    for (int attempt = 0; attempt < 3; ++attempt)
      if (run_tool(args, server_->display()).status == 0) return true;
    return false;
  }

  // Presses at one screen point, moves through the others and releases at the last.
  bool drag(const std::vector<std::pair<int, int>>& path) {
    if (path.size() < 2) return false;
    auto move = [&](std::pair<int, int> p) {
      bool ok = xdotool({"mousemove", std::to_string(p.first), std::to_string(p.second)});
      std::this_thread::sleep_for(80ms);  // a frame or more for each step
      return ok;
    };
    if (!move(path.front()) || !xdotool({"mousedown", "1"})) return false;
    for (std::size_t i = 1; i < path.size(); ++i)
      if (!move(path[i])) return false;
    return xdotool({"mouseup", "1"});
  }

  bool click(int x, int y) {
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }

  // The window's screen position, from a running window.
  std::optional<XClient::Geometry> where(XClient& x, Window w) { return x.geometry(w); }

  std::optional<Window> surface_window(SteadyClock::duration limit) {
    return testing::find_window(server_->display(), testing::kFloatSurfaceTitle, limit);
  }

  // True once no surface window shows, looked for at a gentle pace, within `limit`.
  bool surface_gone(SteadyClock::duration limit) {
    auto deadline = SteadyClock::now() + limit;
    while (surface_window(0ms)) {
      if (SteadyClock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // The pixel once it shows `want` (the first frames may still be on their way).
  bool shows(XClient& x, Window w, int px, int py, const Color& want) {
    return wait_until([&] { return x.pixel(w, px, py) == want.to_rgb(); }, 3s);
  }

  std::string run(FloatingProbe& widget,
                  const std::function<std::string(Window, XClient&)>& drive) {
    crdt::Document doc;
    return testing::drive_window(
        server_->display(), kTitle,
        [&] {
          std::optional<WindowError> error = run_window(settings_, widget, doc, nullptr);
          return error ? error->message : std::string();
        },
        [&] { return widget.seen().draws > 0; }, drive);
  }

  // Drags the panel by its header out of the window's right edge to 800, 160 (window
  // coordinates of the window at `main`).
  bool drag_out(const XClient::Geometry& main) {
    int x = main.x, y = main.y;
    return drag({{x + 400, y + 95},
                 {x + 450, y + 95},
                 {x + 600, y + 95},
                 {x + 700, y + 95},
                 {x + 760, y + 130},
                 {x + 800, y + 160}});
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ScopedEnv> display_env_;
  std::unique_ptr<ScopedEnv> driver_env_;
  WindowSettings settings_;
};

TEST_F(CallSurfaceWindowTest, ADragOutOfTheWindowOpensTheSurfaceWhereThePanelIsAndPaintsIt) {
  FloatingProbe widget;
  FloatingProbe::Seen after_drag, after_drop;
  std::optional<XClient::Geometry> main, surface;
  std::string failure = run(widget, [&](Window w, XClient& x) -> std::string {
    main = where(x, w);
    if (!main) return "the window has no geometry";
    if (!shows(x, w, kHeaderX, kHeaderY, testing::kFloatHeader))
      return "the attached panel is not in the window";
    if (!drag_out(*main)) return "xdotool could not drag";
    std::optional<Window> s = surface_window(10s);
    if (!s) return "no surface window appeared";
    if (!wait_until([&] { return widget.seen().reported; }, 5s))
      return "the surface was never reported up";
    // Released over the surface, the window's drag is over.
    if (!wait_until([&] { return !widget.seen().dragging; }, 5s))
      return "the release over the surface did not reach the window";
    after_drag = widget.seen();
    surface = where(x, *s);
    if (!surface) return "the surface has no geometry";
    // The surface paints the panel: header, body and button where the widget put them.
    if (!shows(x, *s, 120, 20, testing::kFloatHeader)) return "no header on the surface";
    if (!shows(x, *s, 120, 100, testing::kFloatBody)) return "no body on the surface";
    if (!shows(x, *s, 70, 198, testing::kFloatButton)) return "no button on the surface";
    // ... and the window no longer does.
    if (!shows(x, w, kHeaderX, kHeaderY, testing::kFloatGround))
      return "the window still paints the panel";

    // A press on the surface's button reaches what the widget painted there.
    if (!click(surface->x + 70, surface->y + 198)) return "xdotool could not click";
    if (!wait_until([&] { return widget.seen().activations == 1; }, 5s))
      return "the button on the surface was not activated";

    // Dragged by its header onto the window, the surface is asked back and closes.
    if (!drag({{surface->x + 120, surface->y + 20},
               {surface->x + 60, surface->y + 40},
               {main->x + 500, main->y + 150},
               {main->x + 300, main->y + 200}}))
      return "xdotool could not drag the surface";
    if (!wait_until([&] { return widget.seen().dropped == 1; }, 5s))
      return "the drop on the window was not reported";
    if (!surface_gone(5s)) return "the surface stayed open after it was asked back";
    after_drop = widget.seen();
    if (!shows(x, w, kHeaderX, kHeaderY, testing::kFloatHeader))
      return "the panel did not come back to its place in the window";
    return {};
  });
  ASSERT_EQ(failure, "");

  EXPECT_TRUE(after_drag.detached);
  EXPECT_TRUE(after_drag.shown);
  EXPECT_GE(after_drag.placed, 1);
  // The panel followed the pointer 400 right and 65 down from its place at 323.2, 120 (the
  // surface's whole-unit position rounds it).
  EXPECT_NEAR(after_drag.floating.x0, 723.2, 1.0);
  EXPECT_NEAR(after_drag.floating.y0, 185, 1.0);
  // The surface shows the panel grown by its chrome (12, 40, 12, 60) and 8 more all round,
  // right where the panel is relative to the window.
  ASSERT_TRUE(surface && main);
  EXPECT_EQ(surface->width, 240);
  EXPECT_EQ(surface->height, 236);
  EXPECT_NEAR(surface->x - main->x, after_drag.floating.x0 - 20, 1.0);
  EXPECT_NEAR(surface->y - main->y, after_drag.floating.y0 - 48, 1.0);
  EXPECT_EQ(after_drag.chrome, (Rect{0, 0, 640, 400}));

  EXPECT_FALSE(after_drop.detached);
  EXPECT_EQ(after_drop.closed, 0);
  EXPECT_EQ(after_drop.adopted, 0);
}

TEST_F(CallSurfaceWindowTest, DraggedBackOverTheWindowTheSurfaceIsTakenBack) {
  FloatingProbe widget;
  FloatingProbe::Seen after;
  bool opened = false;
  std::string failure = run(widget, [&](Window w, XClient& x) -> std::string {
    std::optional<XClient::Geometry> main = where(x, w);
    if (!main) return "the window has no geometry";
    int ox = main->x, oy = main->y;
    // Out of the window and, before the release, back in.
    auto move = [&](int px, int py) {
      xdotool({"mousemove", std::to_string(ox + px), std::to_string(oy + py)});
      std::this_thread::sleep_for(80ms);
    };
    move(400, 95);
    if (!xdotool({"mousedown", "1"})) return "xdotool could not press";
    move(600, 95);
    move(700, 95);
    opened = surface_window(5s).has_value();
    move(760, 130);
    move(500, 150);
    move(450, 150);
    if (!xdotool({"mouseup", "1"})) return "xdotool could not release";
    if (!wait_until([&] { return widget.seen().adopted == 1; }, 5s))
      return "the window did not take the surface back";
    if (!surface_gone(5s)) return "the surface stayed open";
    if (!shows(x, w, 450, 150, testing::kFloatHeader))
      return "the panel is not under the pointer in the window";
    after = widget.seen();
    return {};
  });
  ASSERT_EQ(failure, "");
  EXPECT_TRUE(opened);
  EXPECT_FALSE(after.detached);
  EXPECT_EQ(after.closed + after.dropped, 0);
}

TEST_F(CallSurfaceWindowTest, ClosingTheSurfaceAsksThePanelBack) {
  FloatingProbe widget;
  FloatingProbe::Seen after;
  std::string failure = run(widget, [&](Window w, XClient& x) -> std::string {
    std::optional<XClient::Geometry> main = where(x, w);
    if (!main || !drag_out(*main)) return "could not drag the panel out";
    std::optional<Window> s = surface_window(10s);
    if (!s) return "no surface window appeared";
    if (!x.request_close(*s)) return "could not ask the surface to close";
    if (!wait_until([&] { return widget.seen().closed == 1; }, 5s))
      return "closing the surface was not reported";
    if (!surface_gone(5s)) return "the surface stayed open";
    if (!shows(x, w, kHeaderX, kHeaderY, testing::kFloatHeader))
      return "the panel did not come back to the window";
    after = widget.seen();
    return {};
  });
  ASSERT_EQ(failure, "");
  EXPECT_FALSE(after.detached);
  EXPECT_EQ(after.dropped, 0);
}

TEST_F(CallSurfaceWindowTest, ASurfaceTheDisplayCannotGiveLeavesThePanelAttached) {
  FloatingProbe widget;
  widget.refuse_next_surface();
  FloatingProbe::Seen after;
  std::string failure = run(widget, [&](Window w, XClient& x) -> std::string {
    std::optional<XClient::Geometry> main = where(x, w);
    if (!main || !drag_out(*main)) return "could not drag the panel out";
    if (!wait_until([&] { return widget.seen().closed == 1; }, 5s))
      return "the refused surface was not answered";
    if (surface_window(1s)) return "a surface window appeared";
    // The drag went on inside the window and dropped the panel at its right edge.
    if (!shows(x, w, 500, 160, testing::kFloatHeader)) return "the panel is not in the window";
    int draws = widget.seen().draws;
    if (!xdotool({"mousemove", std::to_string(main->x + 100), std::to_string(main->y + 100)}))
      return "xdotool could not move";
    if (!wait_until([&] { return widget.seen().draws > draws; }, 5s))
      return "the window stopped drawing";
    after = widget.seen();
    return {};
  });
  ASSERT_EQ(failure, "");
  EXPECT_FALSE(after.detached);
  EXPECT_FALSE(after.shown);
  EXPECT_EQ(after.placed, 0);
  EXPECT_NEAR(after.floating.x0, 428, 1e-9);  // as far right as its chrome allows
}

}  // namespace
}  // namespace vesk_ui::sdl
