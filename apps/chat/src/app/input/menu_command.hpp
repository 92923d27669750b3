#pragma once
// The commands of the window's context menus, by their one-byte codes.

#include <cstdint>

namespace chat::app {

enum class MenuCommand : std::uint8_t {
  Rename = 0,
  Delete = 1,
  MoveUp = 2,
  MoveDown = 3,
  NewTextChannel = 4,
  NewVoiceChannel = 5,
  NewCategory = 6,
  Collapse = 7,  // collapse or expand
  Archive = 8,   // archive or unarchive
  EditMessage = 9,
  Pin = 10,  // pin or unpin
  DeleteMessage = 11,
};

constexpr std::uint8_t code_of(MenuCommand command) {
  return static_cast<std::uint8_t>(command);
}

}  // namespace chat::app
