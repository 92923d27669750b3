#pragma once
// Ids the program makes for new things: a prefix ("m_", "c_", "cat_", "u_") followed by a random
// version-4 UUID written as 32 lower-case hexadecimal digits without hyphens.

#include <uuid/uuid.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <text_bytes/hex.hpp>

namespace chat {

// Two lower-case hexadecimal digits per byte, in order.
using text_bytes::lower_hex;

inline std::string random_uuid_hex() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  return lower_hex(std::span<const std::uint8_t>(uuid, sizeof uuid));
}

inline std::string new_prefixed_id(std::string_view prefix) {
  return std::string(prefix) + random_uuid_hex();
}

}  // namespace chat
