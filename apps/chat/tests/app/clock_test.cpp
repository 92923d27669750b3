/*
 * Checks that now_secs gives whole seconds since the epoch, dropping the fraction (1500 ms gives
 * 1), and gives a fixed instant for times before the epoch.
 */
#include "app/clock.hpp"

#include <gtest/gtest.h>

namespace chat::app {
namespace {

TEST(Clock, ClockBeforeTheEpochGivesTheFixedInstant) {
  using namespace std::chrono;
  EXPECT_EQ(now_secs(system_clock::time_point(seconds(-5))), 1782477600);
  EXPECT_EQ(now_secs(system_clock::time_point(seconds(0))), 0);
  EXPECT_EQ(now_secs(system_clock::time_point(milliseconds(1500))), 1);
}

}  // namespace
}  // namespace chat::app
