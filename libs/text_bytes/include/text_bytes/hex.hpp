#pragma once
// Bytes as hexadecimal text, and back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace text_bytes {

// Two lower-case hexadecimal digits per byte, in order.
std::string lower_hex(std::span<const std::uint8_t> bytes);

// The value of one hexadecimal digit of either case; -1 for any other character.
int hex_digit_value(char c);

// Exactly 2 * out.size() digits of either case into `out`; false (and `out` unspecified)
// otherwise.
bool parse_hex(std::string_view text, std::span<std::uint8_t> out);

}  // namespace text_bytes
