#include "actions/new_ids.hpp"

namespace chat::actions {

std::int64_t now_secs_or_zero(std::chrono::system_clock::time_point now) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // duration_cast rounds toward zero: a time just before the epoch reads 0 too.
  return secs < 0 ? 0 : secs;
}

std::int64_t now_secs_or_zero() {
  return now_secs_or_zero(std::chrono::system_clock::now());
}

}  // namespace chat::actions
