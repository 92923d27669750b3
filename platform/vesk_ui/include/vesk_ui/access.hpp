#pragma once
// A node of the accessibility tree a widget gives the toolkit.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_ui/fnv.hpp"
#include "vesk_ui/geometry.hpp"

namespace vesk_ui {

// Role codes of the toolkit's role set.
namespace access_role {
inline constexpr std::uint8_t kRoot = 2;
inline constexpr std::uint8_t kSelectableItem = 6;
inline constexpr std::uint8_t kList = 8;
inline constexpr std::uint8_t kListItem = 9;
inline constexpr std::uint8_t kMenu = 13;
inline constexpr std::uint8_t kMenuItem = 14;
inline constexpr std::uint8_t kPushButton = 17;
inline constexpr std::uint8_t kToggleButton = 18;
inline constexpr std::uint8_t kTextField = 25;
inline constexpr std::uint8_t kTextInput = 26;
inline constexpr std::uint8_t kHeading = 34;
}  // namespace access_role

// A node key that stays the same across frames and runs: the 64-bit FNV-1a hash of the parts,
// each fed as its bytes followed by one byte 0xff (so that ("ab", "c") and ("a", "bc") differ).
inline std::uint64_t access_key(std::initializer_list<std::string_view> parts) {
  static constexpr char kEnd[] = {'\xff'};
  std::uint64_t hash = kFnvOffsetBasis;
  for (std::string_view part : parts) {
    hash = fnv1a64(part, hash);
    hash = fnv1a64({kEnd, 1}, hash);
  }
  return hash;
}

struct AccessNode {
  std::string text;  // the label
  std::uint8_t role = access_role::kPushButton;
  // Selected for selectable and list items, pressed for toggle buttons.
  std::uint8_t state = 0;
  bool focused = false;
  Rect bounds;
  std::uint64_t key = 0;
  // Text inputs: the current text and the selection as byte offsets (empty at the cursor).
  std::optional<std::string> value;
  std::optional<std::pair<std::size_t, std::size_t>> selection;
  std::uint8_t heading_level = 0;
  std::string description;
  std::vector<AccessNode> children;
};

}  // namespace vesk_ui
