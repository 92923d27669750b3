#pragma once

// The time stamp of the actions that resource handlers build; their fresh ids are the program's
// one id writer (common/random_id.hpp).

#include <chrono>
#include <cstdint>

namespace chat::actions {

// Whole seconds since the Unix epoch (fractions dropped); 0 for a clock before the epoch.
std::int64_t now_secs_or_zero(std::chrono::system_clock::time_point now);
std::int64_t now_secs_or_zero();

}  // namespace chat::actions
