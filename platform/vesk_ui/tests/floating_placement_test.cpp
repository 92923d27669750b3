/*
 * Checks FloatingPlacement, which keeps a 320 x 184 panel attached inside the window, drags it,
 * hands it out to a desktop surface and takes it back. Also checks the floating_surface
 * conversions between desktop and window rectangles. Scripted Step sequences go through run(),
 * which maps each step to one placement call with the fixed bounds kBounds and no chrome area.
 * Expect then compares the flags, the rect and whether the hand-back animation is still running 10
 * ms after t0. Separate tests cover the attached place's proportional position, the hand-back
 * transform over time and the shrink while hovering over the window.
 */
#include "vesk_ui/floating_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vesk_ui/floating_surface.hpp"

namespace vesk_ui {
namespace {

using namespace std::chrono_literals;
using Clock = FloatingPlacement::Clock;

const Rect kBounds{0, 0, 1280, 800};
const Rect kNoChrome{};  // the window bounds are the attached area
// Left 12, top 40, right 12, bottom 116, as the edge-drop and tiny-window cases bear out.
const ChromeInsets kInsets{12, 40, 12, 116};
// The attached place of a new panel of 320 x 184 in kBounds.
const Rect kHome{646.4, 240, 966.4, 424};
// Entirely to the right of the 1280-wide window.
const Rect kOutside{1400, 300, 1720, 484};

FloatingPlacement make_placement() {
  FloatingPlacement p;
  p.set_size(320, 184);
  p.set_attached_chrome(kInsets);
  return p;
}

Rect at(double x, double y) {
  return {x, y, x + 320, y + 184};
}

struct Begin {
  Point p;
};
struct Update {
  Point p;
  // The value update_drag is expected to return for this move.
  bool reports;
};
struct End {};
struct Place {
  Rect r;
};
struct Detach {
  Rect r;
};
struct Adopt {};
struct Reattach {};
struct Clear {};
using Step = std::variant<Begin, Update, End, Place, Detach, Adopt, Reattach, Clear>;

struct Expect {
  bool detached;
  bool dragging;
  bool leaving;
  bool hovering;
  Rect rect;
  bool animating;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
  Expect expect;
};

// Place also calls clear_transient_markers after placing, and Reattach passes kBounds as both of
// its rectangles.
void run(FloatingPlacement& p, const Step& step, Clock::time_point now, const std::string& name) {
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Begin>) {
          p.begin_drag(s.p, kBounds, kNoChrome);
        } else if constexpr (std::is_same_v<S, Update>) {
          EXPECT_EQ(p.update_drag(s.p, kNoChrome, kBounds), s.reports)
              << name << " at (" << s.p.x << ", " << s.p.y << ")";
        } else if constexpr (std::is_same_v<S, End>) {
          p.end_drag(kNoChrome, now);
        } else if constexpr (std::is_same_v<S, Place>) {
          p.place_on_desktop(s.r);
          p.clear_transient_markers();
        } else if constexpr (std::is_same_v<S, Detach>) {
          p.detach_to_desktop(s.r);
        } else if constexpr (std::is_same_v<S, Adopt>) {
          p.confirm_app_adoption(kBounds, now);
        } else if constexpr (std::is_same_v<S, Reattach>) {
          p.reattach_to_app(kBounds, kBounds, now);
        } else {
          p.clear_drag_and_handoff();
        }
      },
      step);
}

void expect_rect(const Rect& got, const Rect& want, const std::string& name) {
  EXPECT_NEAR(got.x0, want.x0, 1e-9) << name;
  EXPECT_NEAR(got.y0, want.y0, 1e-9) << name;
  EXPECT_NEAR(got.x1, want.x1, 1e-9) << name;
  EXPECT_NEAR(got.y1, want.y1, 1e-9) << name;
}

TEST(FloatingPlacement, TransitionsBetweenAttachedDetachedAndDragging) {
  // A drag moves the panel by the pointer's delta: from (700, 250) to (600, 350) is (-100, +100),
  // so (646.4, 240) becomes (546.4, 340). A drop is clamped by the insets: 1280 - 12 - 320 = 948
  // and 800 - 116 - 184 = 500. Crossing the window edge returns true only on the first update.
  // After a Place, the drag goes on from the placed rect, so (1250, 245) plus the 100 moved from
  // 1290 to 1390 gives (1350, 245).
  const std::vector<Case> cases = {
      {"a new panel sits at its attached place", {}, {false, false, false, false, kHome, false}},
      {"a drag inside the window leaves it where it was dropped",
       {Begin{{700, 250}}, Update{{600, 350}, false}, End{}},
       {false, false, false, false, at(546.4, 340), false}},
      {"dropped against the edge, it keeps its chrome inside the window",
       {Begin{{700, 250}}, Update{{1270, 790}, false}, End{}},
       {false, false, false, false, at(948, 500), false}},
      {"leaving the window is reported once",
       {Begin{{700, 250}}, Update{{1290, 250}, true}, Update{{1300, 250}, false}},
       {false, true, true, false, at(1246.4, 240), false}},
      {"back inside before the desktop answered: still attached, nothing reported",
       {Begin{{700, 250}}, Update{{1290, 250}, true}, Update{{1200, 250}, false}},
       {false, true, false, false, at(1146.4, 240), false}},
      {"released outside with no surface: it returns to its place",
       {Begin{{700, 250}}, Update{{1290, 250}, true}, End{}},
       {false, false, false, false, kHome, true}},
      {"handed out: the desktop placed it and the drag goes on detached",
       {Begin{{700, 250}}, Update{{1290, 250}, true}, Place{at(1250, 245)},
        Update{{1390, 250}, false}},
       {true, true, false, false, at(1350, 245), false}},
      {"a detached drag ends where the pointer left it",
       {Detach{kOutside}, Begin{{1500, 280}}, Update{{1600, 380}, false}, End{}},
       {true, false, false, false, at(1500, 400), false}},
      {"a detached drag over the window is reported once and taken back at the drop",
       {Detach{kOutside}, Begin{{1500, 280}}, Update{{1200, 280}, true}, Update{{1100, 280}, false},
        End{}},
       {false, false, false, false, at(948, 300), true}},
      {"the desktop moved the surface mid-drag: the drag goes on from there",
       {Detach{kOutside}, Begin{{1500, 280}}, Update{{1510, 290}, false}, Place{at(1415, 317)},
        Update{{1520, 300}, false}},
       {true, true, false, false, at(1425, 327), false}},
      {"a surface moved by the desktop takes its place and size",
       {Detach{kOutside}, Place{{1500, 100, 1900, 300}}},
       {true, false, false, false, {1500, 100, 1900, 300}, false}},
      {"adopted where it is",
       {Detach{at(100, 100)}, Adopt{}},
       {false, false, false, false, at(100, 100), true}},
      {"asked back: it returns to the attached place it had",
       {Begin{{700, 250}}, Update{{300, 350}, false}, End{}, Detach{kOutside}, Reattach{}},
       {false, false, false, false, at(246.4, 340), true}},
      {"a refused hand-out: the drag goes on inside the window and does not ask again",
       {Begin{{700, 250}}, Update{{1290, 250}, true}, Reattach{}, Update{{1300, 250}, false},
        Update{{1000, 250}, false}},
       {false, true, false, false, at(946.4, 240), false}},
      {"clearing ends drag, surface and animation",
       {Detach{kOutside}, Begin{{1500, 280}}, Update{{1200, 280}, true}, Clear{}},
       {false, false, false, false, kHome, false}},
      {"moves without a press report nothing",
       {Update{{2000, 2000}, false}},
       {false, false, false, false, kHome, false}},
  };
  // Every step shares t0. A running hand-back must still animate at t0 + 10 ms and must be
  // finished by t0 + 2 s.
  const Clock::time_point t0 = Clock::now();
  for (const Case& c : cases) {
    FloatingPlacement p = make_placement();
    for (const Step& step : c.steps) run(p, step, t0, c.name);
    EXPECT_EQ(p.is_detached(), c.expect.detached) << c.name;
    EXPECT_EQ(p.is_dragging(), c.expect.dragging) << c.name;
    EXPECT_EQ(p.is_leaving_window(), c.expect.leaving) << c.name;
    EXPECT_EQ(p.is_hovering_window(), c.expect.hovering) << c.name;
    expect_rect(p.rect(kBounds, kNoChrome), c.expect.rect, c.name);
    EXPECT_EQ(p.is_handoff_animating(t0 + 10ms), c.expect.animating) << c.name;
    EXPECT_FALSE(p.is_handoff_animating(t0 + 2s)) << c.name;
  }
}

TEST(FloatingPlacement, AttachedPlaceFollowsTheAttachedAreaAndTheSize) {
  FloatingPlacement p = make_placement();
  Rect area{100, 60, 1100, 760};
  // The attached place sits 50.5% across and 30% down the attached area: 100 + 505 = 605 and 60 +
  // 210 = 270.
  expect_rect(p.rect(kBounds, area), at(100 + 0.505 * 1000, 60 + 0.3 * 700), "area");
  p.set_size(200, 100);
  Rect r = p.rect(kBounds, area);
  EXPECT_DOUBLE_EQ(r.width(), 200);
  EXPECT_DOUBLE_EQ(r.height(), 100);
  // A window too small for the panel puts it at the top-left corner its chrome allows.
  expect_rect(p.rect({0, 0, 100, 100}, kNoChrome), {12, 40, 212, 140}, "tiny window");
}

TEST(FloatingPlacement, HandBackAnimatesFromWhereThePanelWasShown) {
  FloatingPlacement p = make_placement();
  const Clock::time_point t0 = Clock::now();
  p.detach_to_desktop(at(100, 100));
  p.reattach_to_app(kBounds, kBounds, t0);
  const Rect home = p.rect(kBounds, kNoChrome);
  expect_rect(home, kHome, "home");

  // At t0 the transform draws the home corner where the panel was shown on the desktop, (100,
  // 100). By 1 s it has reached home.
  Point start = p.presentation_transform(kBounds, kNoChrome, t0).apply({home.x0, home.y0});
  EXPECT_NEAR(start.x, 100, 1e-9);
  EXPECT_NEAR(start.y, 100, 1e-9);
  Point mid = p.presentation_transform(kBounds, kNoChrome, t0 + 100ms).apply({home.x0, home.y0});
  EXPECT_GT(mid.x, 100);
  EXPECT_LT(mid.x, home.x0);
  Point done = p.presentation_transform(kBounds, kNoChrome, t0 + 1s).apply({home.x0, home.y0});
  EXPECT_NEAR(done.x, home.x0, 1e-9);
  EXPECT_NEAR(done.y, home.y0, 1e-9);

  // A pinned review shows the same moment whenever it is drawn.
  p.pin_handoff_for_visual_review(0ms);
  Point pinned = p.presentation_transform(kBounds, kNoChrome, t0 + 5s).apply({home.x0, home.y0});
  EXPECT_NEAR(pinned.x, 100, 1e-9);
  // A pinned moment does not count as animating.
  EXPECT_FALSE(p.is_handoff_animating(t0 + 10ms));
  p.pin_handoff_for_visual_review(1000ms);
  Point end = p.presentation_transform(kBounds, kNoChrome, t0).apply({home.x0, home.y0});
  EXPECT_NEAR(end.x, home.x0, 1e-9);
}

TEST(FloatingPlacement, HoveringOverTheWindowShrinksThePanelAboutItsCentre) {
  FloatingPlacement p = make_placement();
  p.detach_to_desktop(kOutside);
  p.begin_drag({1500, 280}, kBounds, kNoChrome);
  // Crossing into the window while detached is reported, and the panel then hovers.
  ASSERT_TRUE(p.update_drag({1200, 280}, kNoChrome, kBounds));
  Rect r = p.rect(kBounds, kNoChrome);
  Affine t = p.presentation_transform(kBounds, kNoChrome);
  // The centre stays fixed while the corner moves inward, so the panel shrinks about its centre.
  Point c = t.apply(r.center());
  EXPECT_NEAR(c.x, r.center().x, 1e-9);
  EXPECT_NEAR(c.y, r.center().y, 1e-9);
  Point corner = t.apply({r.x0, r.y0});
  EXPECT_GT(corner.x, r.x0);
  EXPECT_GT(corner.y, r.y0);
}

TEST(FloatingSurface, ProtocolRectConvertsOnlyWhatADesktopGives) {
  struct Row {
    DesktopRect in;
    DesktopPoint origin;
    std::optional<Rect> out;
  };
  // Each desktop rect is x, y, width, height, shifted by minus the origin: 100 - 40 = 60 and 50 -
  // 30 = 20. A width or height of 16384 is accepted, but 16385 is refused. Zero or negative sizes,
  // an x of (1 << 20) + 1 and an origin of INT32_MIN are also refused.
  const std::vector<Row> rows = {
      {{100, 50, 320, 184}, {}, Rect{100, 50, 420, 234}},
      {{100, 50, 320, 184}, {40, 30}, Rect{60, 20, 380, 204}},
      {{-200, -10, 1, 1}, {0, 0}, Rect{-200, -10, -199, -9}},
      {{0, 0, 0, 184}, {}, std::nullopt},
      {{0, 0, 320, -1}, {}, std::nullopt},
      {{0, 0, 16385, 10}, {}, std::nullopt},
      {{0, 0, 16384, 16384}, {}, Rect{0, 0, 16384, 16384}},
      {{(1 << 20) + 1, 0, 10, 10}, {}, std::nullopt},
      {{0, 0, 10, 10}, {INT32_MIN, 0}, std::nullopt},
  };
  for (const Row& row : rows) {
    std::optional<Rect> got = floating_surface::protocol_rect(row.in, row.origin);
    ASSERT_EQ(got.has_value(), row.out.has_value()) << row.in.x << "," << row.in.width;
    if (!got) continue;
    expect_rect(*got, *row.out, "protocol_rect");
    // And back to the same desktop rectangle.
    EXPECT_EQ(floating_surface::desktop_rect(*got, row.origin), row.in);
  }
  // desktop_rect refuses a NaN coordinate and a zero-width rect.
  EXPECT_EQ(floating_surface::desktop_rect({0, 0, NAN, 10}, {}), std::nullopt);
  EXPECT_EQ(floating_surface::desktop_rect({10, 10, 10, 20}, {}), std::nullopt);
}

}  // namespace
}  // namespace vesk_ui
