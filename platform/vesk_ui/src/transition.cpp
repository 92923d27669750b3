/*
 * Moves a value between 0 (closed) and 1 (open) over a Motion's duration and curve. set_open first
 * catches up with update, then animates from wherever the value stands. run_to always restarts
 * from the opposite end. value_at computes the value without changing state, and update stores it.
 * A fixed value set by pin_after overrides what progress, progress_at and animating_at report.
 */
#include "vesk_ui/transition.hpp"

#include <algorithm>
#include <tuple>

namespace vesk_ui {

void Transition::set_open(bool open, const Motion& motion, Clock::time_point now) {
  double target = open ? 1.0 : 0.0;
  // The first call snaps to the target without animating.
  if (!initialised_) {
    initialised_ = true;
    open_ = open;
    value_ = target;
    animating_ = false;
    return;
  }
  update(now);
  if (open == open_) return;
  open_ = open;
  if (motion.is_instant()) {
    value_ = target;
    animating_ = false;
    return;
  }
  // Reversing mid-way starts from where the value stands, so it never jumps.
  from_ = value_;
  motion_ = motion;
  start_ = now;
  animating_ = true;
}

void Transition::run_to(bool open, const Motion& motion, Clock::time_point now) {
  initialised_ = true;
  open_ = open;
  value_ = open ? 1.0 : 0.0;
  animating_ = false;
  if (motion.is_instant()) return;
  // The animation starts from the far end even if the value already stood at the target.
  from_ = open ? 0.0 : 1.0;
  value_ = from_;
  motion_ = motion;
  start_ = now;
  animating_ = true;
}

std::pair<double, bool> Transition::value_at(Clock::time_point now) const {
  if (!animating_) return {value_, false};
  double target = open_ ? 1.0 : 0.0;
  // At 150 ms into a 300 ms motion, t is 0.5; the curve then shapes it, and times before the start
  // count as 0.
  double t = std::chrono::duration<double>(now - start_).count() / motion_.duration_s;
  if (t >= 1.0) return {target, false};
  return {from_ + (target - from_) * apply_curve(motion_.curve, std::max(t, 0.0)), true};
}

bool Transition::update(Clock::time_point now) {
  if (!animating_) return false;
  std::tie(value_, animating_) = value_at(now);
  return animating_;
}

float Transition::progress() const {
  if (fixed_) return std::clamp(*fixed_, 0.0f, 1.0f);
  return static_cast<float>(std::clamp(value_, 0.0, 1.0));
}

float Transition::progress_at(Clock::time_point now) const {
  if (fixed_) return std::clamp(*fixed_, 0.0f, 1.0f);
  return static_cast<float>(std::clamp(value_at(now).first, 0.0, 1.0));
}

bool Transition::animating_at(Clock::time_point now) const {
  return !fixed_ && value_at(now).second;
}

void Transition::pin_after(Clock::duration elapsed) {
  // Freezes the reported progress at its value the given time after the animation's start.
  fixed_ = static_cast<float>(std::clamp(value_at(start_ + elapsed).first, 0.0, 1.0));
}

void Transition::clear_flags() {
  // The next set_open snaps again, as on the first call.
  initialised_ = false;
  animating_ = false;
}

}  // namespace vesk_ui
