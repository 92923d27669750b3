#pragma once
// The window's open context menu: the toolkit's menu together with what it was opened on and
// the command each of its items performs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <vesk_ui/context_menu.hpp>

namespace chat::app {

// What a context menu acts on.
struct MenuTarget {
  enum class Kind : std::uint8_t { Conversation = 0, Category = 1, Message = 2, Workspace = 3 };
  Kind kind = Kind::Workspace;
  std::string id;
  bool operator==(const MenuTarget&) const = default;
};

struct ChatContextMenu : vesk_ui::ContextMenu {
  using vesk_ui::ContextMenu::ContextMenu;
  // A bare toolkit menu: it has no target and no commands, so choosing one of its items does
  // nothing.
  ChatContextMenu(vesk_ui::ContextMenu menu) : vesk_ui::ContextMenu(std::move(menu)) {}

  MenuTarget target;
  // The command code of each item, in item order.
  std::vector<std::uint8_t> commands;
};

}  // namespace chat::app
