#pragma once
// The 64-bit FNV-1a hash: stable across runs and machines, so keys made with it can be kept and
// compared (accessibility keys, the search catalog's maps).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk_ui {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// Per byte: xor, then multiply (wrapping). `hash` continues an earlier hash.
constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = kFnvOffsetBasis) {
  for (char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace vesk_ui
