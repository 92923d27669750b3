/*
 * Tests three widget helpers: Avatar initials from a display name, TooltipHost's show delay, and
 * Transition's progress from 0 (closed) to 1 (open). Time is passed in explicitly from a default
 * time point, so no real clock is read. Each test builds a fresh object and steps it through calls
 * whose return values report whether anything visible changed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "vesk_ui/avatar.hpp"
#include "vesk_ui/tooltip_host.hpp"
#include "vesk_ui/transition.hpp"

namespace vesk_ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Avatar, InitialsTakeTheFirstAndLastWordsLetters) {
  struct Case {
    const char* name;
    const char* initials;
  };
  // The expected initials show that blanks are trimmed, letters are upper-cased where an upper
  // case exists (ß stays as is), and a hyphenated name counts as one word. Words without a letter
  // add nothing, and a single lettered word gives one initial.
  const std::vector<Case> cases = {
      {"Ada Lovelace", "AL"},
      {"ada", "A"},
      {"  mary   ann   evans ", "ME"},
      {"émile zola", "ÉZ"},
      {"Jean-Luc Picard", "JP"},
      {"123 456", ""},
      {"", ""},
      {"R2 D2", "RD"},
      {"🙂 Sam", "S"},
      {"ßigma x", "ßX"},
      {"Łukasz", "Ł"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Avatar::initials_for_name(c.name), c.initials) << c.name;
  }
}

TEST(TooltipHost, ShowsAfterHalfASecondOnTheSameTarget) {
  TooltipHost host;
  EXPECT_EQ(host.delay(), 500ms);
  Clock::time_point t0{};
  EXPECT_FALSE(host.has_pending());
  EXPECT_FALSE(host.visible());

  // on_pointer returns true only when what is drawn changes. Here nothing is shown yet, so it
  // returns false.
  EXPECT_FALSE(host.on_pointer("Send", t0));  // pending, nothing to draw yet
  EXPECT_TRUE(host.has_pending());
  // At 499 ms, one millisecond short of the delay.
  EXPECT_FALSE(host.tick(t0 + 499ms));
  EXPECT_FALSE(host.visible());
  // Staying on the same target keeps the start at t0, so the tooltip still shows at 500 ms rather
  // than at 800 ms.
  EXPECT_FALSE(host.on_pointer("Send", t0 + 300ms));  // same target: the delay keeps running
  EXPECT_TRUE(host.tick(t0 + 500ms));
  EXPECT_TRUE(host.visible());
  EXPECT_EQ(host.target(), "Send");
  // tick returns true only on the tick that makes the tooltip appear.
  EXPECT_FALSE(host.tick(t0 + 900ms));

  // Moving to another target hides the tooltip and restarts the delay.
  EXPECT_TRUE(host.on_pointer("Attach", t0 + 1s));
  EXPECT_FALSE(host.visible());
  EXPECT_FALSE(host.tick(t0 + 1s + 400ms));
  EXPECT_TRUE(host.tick(t0 + 1s + 500ms));

  // Leaving all targets hides the tooltip and drops the pending one, so later ticks show nothing.
  EXPECT_TRUE(host.on_pointer(std::nullopt, t0 + 2s));
  EXPECT_FALSE(host.visible());
  EXPECT_FALSE(host.has_pending());
  EXPECT_FALSE(host.tick(t0 + 5s));
}

TEST(Transition, FirstSettingJumpsLaterOnesAnimateWithTheMotion) {
  Transition tr;
  Clock::time_point t0{};
  EXPECT_FLOAT_EQ(tr.progress(), 1.0f);
  EXPECT_FALSE(tr.animating());
  EXPECT_FALSE(tr.initialised());

  Motion linear{Curve::Linear, 0.2};
  // The first setting has nothing to animate from, so it jumps straight to 0.
  tr.set_open(false, linear, t0);
  EXPECT_TRUE(tr.initialised());
  EXPECT_FLOAT_EQ(tr.progress(), 0.0f);
  EXPECT_FALSE(tr.animating());

  tr.set_open(true, linear, t0);
  EXPECT_TRUE(tr.animating());
  struct Step {
    std::chrono::milliseconds at;
    float progress;
    bool moving;
  };
  // With a linear 200 ms motion, progress is elapsed time over 200 ms: 50 ms gives 0.25, and from
  // 200 ms on it stays at 1 and update reports no movement.
  for (Step s : std::vector<Step>{
           {50ms, 0.25f, true}, {100ms, 0.5f, true}, {200ms, 1.0f, false}, {300ms, 1.0f, false}}) {
    EXPECT_EQ(tr.update(t0 + s.at), s.moving) << s.at.count();
    EXPECT_NEAR(tr.progress(), s.progress, 1e-6) << s.at.count();
  }

  // Turning back half-way starts from where it stands.
  tr.set_open(false, linear, t0 + 1s);
  tr.update(t0 + 1s + 100ms);
  EXPECT_NEAR(tr.progress(), 0.5f, 1e-6);
  // Reopening from 0.5 takes the whole 200 ms for the remaining half, so 100 ms later progress is
  // 0.75.
  tr.set_open(true, linear, t0 + 1s + 100ms);
  tr.update(t0 + 1s + 200ms);
  EXPECT_NEAR(tr.progress(), 0.75f, 1e-6);
}

TEST(Transition, InstantMotionFixedModeAndClearedFlags) {
  Transition tr;
  Clock::time_point t0{};
  tr.set_open(true, Motion{}, t0);
  // A zero duration finishes at once, with no animation.
  tr.set_open(false, Motion{Curve::EaseOutCubic, 0.0}, t0);
  EXPECT_FALSE(tr.animating());
  EXPECT_FLOAT_EQ(tr.progress(), 0.0f);

  tr.set_open(true, Motion{Curve::Linear, 1.0}, t0);
  // A fixed value overrides the animation. Clearing it resumes the one-second opening started at
  // t0.
  tr.set_fixed(0.3f);
  EXPECT_FLOAT_EQ(tr.progress(), 0.3f);
  EXPECT_FALSE(tr.animating());
  tr.set_fixed(std::nullopt);
  EXPECT_TRUE(tr.animating());

  // After clear_flags the transition counts as uninitialised again, so the next setting jumps.
  tr.clear_flags();
  EXPECT_FALSE(tr.initialised());
  EXPECT_FALSE(tr.animating());
  tr.set_open(false, Motion{Curve::Linear, 1.0}, t0 + 10ms);  // jumps again
  EXPECT_FLOAT_EQ(tr.progress(), 0.0f);
  EXPECT_FALSE(tr.animating());
}

TEST(Transition, RunToPlaysAWholeMovementAndReadsAheadWithoutAdvancing) {
  Transition tr;
  Clock::time_point t0{};
  Motion linear{Curve::Linear, 0.2};
  // run_to starts from the opposite end, whatever the current state.
  tr.run_to(true, linear, t0);  // from closed, although it was open
  EXPECT_TRUE(tr.initialised());
  // progress_at and animating_at read ahead at a given time without changing the stored progress.
  EXPECT_FLOAT_EQ(tr.progress_at(t0 + 50ms), 0.25f);
  EXPECT_TRUE(tr.animating_at(t0 + 50ms));
  EXPECT_FALSE(tr.animating_at(t0 + 200ms));
  EXPECT_FLOAT_EQ(tr.progress(), 0.0f);  // nothing advanced

  // Pinning after 100 ms holds progress at 100/200 = 0.5 for any later time and reports no
  // animation at all.
  tr.pin_after(100ms);
  EXPECT_FLOAT_EQ(tr.progress_at(t0 + 1s), 0.5f);
  EXPECT_FALSE(tr.animating_at(t0 + 50ms));

  Transition instant;
  instant.run_to(false, Motion{Curve::Linear, 0.0}, t0);
  EXPECT_FLOAT_EQ(instant.progress(), 0.0f);
  EXPECT_FALSE(instant.animating());
}

}  // namespace
}  // namespace vesk_ui
