/*
 * Turns Unix-second timestamps into UTC labels. Day labels are relative names or dates, counted in
 * whole days against the fixed reference instant; time labels are hour and minute.
 */
#include "app/draw/time_labels.hpp"

#include <cstdio>
#include <ctime>

namespace chat::app {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds toward negative infinity so that times before the epoch fall into the right day:
// floor_div(-1, 86400) is -1, where plain division gives 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::tm utc(std::int64_t ts) {
  std::tm tm{};
  const std::time_t t = static_cast<std::time_t>(ts);
  gmtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string day_label(std::int64_t ts) {
  // Whole UTC day numbers are subtracted, so a minute before the reference day's midnight already
  // counts as one day ago. Times after the reference day give negative counts and fall through to
  // a date.
  const std::int64_t days_ago =
      floor_div(kDayReference, kSecondsPerDay) - floor_div(ts, kSecondsPerDay);
  if (days_ago == 0) return "Today";
  if (days_ago == 1) return "Yesterday";
  const std::tm day = utc(ts);
  const std::tm reference = utc(kDayReference);
  char buffer[64];
  const char* format = day.tm_year == reference.tm_year ? "%A, %B %d" : "%B %d, %Y";
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &day);
  std::string label(buffer, n);
  // No leading zero on the day of the month.
  if (const std::size_t at = label.find(" 0"); at != std::string::npos) label.erase(at + 1, 1);
  return label;
}

std::string time_label(std::int64_t ts) {
  const std::tm tm = utc(ts);
  char buffer[8];
  // The 8-byte buffer holds the five characters of HH:MM and the terminator.
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buffer;
}

}  // namespace chat::app
