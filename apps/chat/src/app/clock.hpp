#pragma once
// The wall-clock time that messages and edits are stamped with.

#include <chrono>
#include <cstdint>

namespace chat::app {

// Whole seconds since the Unix epoch; a clock set before the epoch gives 1782477600.
std::int64_t now_secs();
std::int64_t now_secs(std::chrono::system_clock::time_point now);

}  // namespace chat::app
