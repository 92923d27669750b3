#pragma once
// How much two versions of a text share at their ends: long drafts differ in a few bytes, so
// they are compared a block at a time first.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vesk_ui::detail {

inline constexpr std::size_t kCompareBlock = 256;

inline std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + kCompareBlock <= n && std::memcmp(a.data() + i, b.data() + i, kCompareBlock) == 0) {
    i += kCompareBlock;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// At most `limit` bytes, so that it does not overlap a common prefix of that many fewer.
inline std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  std::size_t i = 0;
  while (i + kCompareBlock <= limit &&
         std::memcmp(a.data() + a.size() - i - kCompareBlock,
                     b.data() + b.size() - i - kCompareBlock, kCompareBlock) == 0) {
    i += kCompareBlock;
  }
  while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

}  // namespace vesk_ui::detail
