#pragma once
// How soon a device that did not work is tried again. Opening a pipeline costs the main thread
// 5 to 25 ms, so a missing microphone, camera or speaker is not tried on every frame: after a
// failure the next try waits one second, and each further failure doubles the wait up to eight
// seconds. A device that works, a control the user turned off and a new call start over.

#include <algorithm>
#include <chrono>
#include <optional>

namespace chat::media {

class DeviceRetry {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFirstWait = std::chrono::seconds(1);
  static constexpr Clock::duration kLongestWait = std::chrono::seconds(8);

  // Whether the device may be tried at `now`.
  bool due(Clock::time_point now) const { return !next_try_ || now >= *next_try_; }
  // The device did not open, or stopped with an error.
  void failed(Clock::time_point now) {
    wait_ = next_try_ ? std::min(wait_ * 2, kLongestWait) : kFirstWait;
    next_try_ = now + wait_;
  }
  // The device works, or is not wanted any more: the next need tries at once.
  void reset() { next_try_.reset(); }

  const std::optional<Clock::time_point>& next_try() const { return next_try_; }

 private:
  std::optional<Clock::time_point> next_try_;
  Clock::duration wait_{};
};

}  // namespace chat::media
