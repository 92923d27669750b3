#include "actions/new_ids.hpp"

#include <uuid/uuid.h>

namespace chat::actions {

std::string new_prefixed_id(std::string_view prefix) {
  uuid_t uuid;
  uuid_generate_random(uuid);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(prefix);
  for (unsigned char byte : uuid) {
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 15]);
  }
  return id;
}

std::int64_t now_secs_or_zero(std::chrono::system_clock::time_point now) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // duration_cast rounds toward zero: a time just before the epoch reads 0 too.
  return secs < 0 ? 0 : secs;
}

std::int64_t now_secs_or_zero() {
  return now_secs_or_zero(std::chrono::system_clock::now());
}

}  // namespace chat::actions
