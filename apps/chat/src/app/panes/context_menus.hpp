#pragma once
// Which commands a context menu holds, by what was clicked, and where it opens. Drawing,
// hovering and keys belong to the toolkit's menu; what a chosen command does is
// perform_context_menu_item (input/menu_commands.hpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/chat_app.hpp"
#include "app/input/menu_command.hpp"

namespace chat::app {

struct MenuCommandSpec {
  MenuCommand command;
  std::string_view label;
  bool destructive;
  // The toolkit item's visual code: commands of one kind (renaming, deleting, creating) share it.
  std::uint8_t item_code;
};

// The table entry of a command code; none for a code outside the table.
std::optional<MenuCommandSpec> menu_command_spec(std::uint8_t code);

// The menu a secondary press on `target` opens: its target and its command codes in item order.
struct MenuChoice {
  MenuTarget target;
  std::vector<std::uint8_t> commands;
};
MenuChoice menu_for_target(const ChatApp& app, const HitTarget& target);

// Builds the menu and stores it in place of any open one. Positive bounds keep it inside them.
void open_context_menu(ChatApp& app, MenuTarget target, std::vector<std::uint8_t> commands,
                       double x, double y, const Rect& bounds);

// A secondary press: the menu of the target under the pointer, opened there inside the window;
// nothing where no region lies. True when a menu opened.
bool open_menu_under_pointer(ChatApp& app);

}  // namespace chat::app
