#pragma once
// Lower-case hexadecimal text of bytes, and back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vesk_sync {

std::string to_hex(std::span<const std::uint8_t> bytes);
// Exactly 2 * out.size() digits of either case; false (and `out` unspecified) otherwise.
bool from_hex(std::string_view text, std::span<std::uint8_t> out);

}  // namespace vesk_sync
