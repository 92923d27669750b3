#pragma once
// The day and time labels of messages, in UTC.

#include <cstdint>
#include <string>

namespace chat::app {

// The instant day labels are computed against, so they read the same on every day.
inline constexpr std::int64_t kDayReference = 1782477600;

// "Today", "Yesterday" or the date, in whole UTC days before kDayReference.
std::string day_label(std::int64_t ts);
// "HH:MM" in UTC.
std::string time_label(std::int64_t ts);

}  // namespace chat::app
