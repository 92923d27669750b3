/*
 * Turns a system_clock time point into whole seconds since the epoch, with a fixed value for a
 * clock before the epoch.
 */
#include "app/clock.hpp"

namespace chat::app {
namespace {

constexpr std::int64_t kClockBeforeEpochSecs = 1782477600;

}  // namespace

std::int64_t now_secs(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  // A negative count would give a negative stamp, so the fixed constant is returned instead.
  if (since_epoch.count() < 0) return kClockBeforeEpochSecs;
  // duration_cast truncates, so 1.9 s after the epoch gives 1.
  return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

std::int64_t now_secs() {
  return now_secs(std::chrono::system_clock::now());
}

}  // namespace chat::app
