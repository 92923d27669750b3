#pragma once

// Fresh ids and the time stamp of the actions that resource handlers build.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace chat::actions {

// `prefix` followed by a random version-4 UUID as 32 lower-case hexadecimal digits, without
// hyphens ("m_", "c_" and "cat_" ids).
std::string new_prefixed_id(std::string_view prefix);

// Whole seconds since the Unix epoch (fractions dropped); 0 for a clock before the epoch.
std::int64_t now_secs_or_zero(std::chrono::system_clock::time_point now);
std::int64_t now_secs_or_zero();

}  // namespace chat::actions
