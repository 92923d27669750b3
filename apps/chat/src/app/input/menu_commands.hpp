#pragma once
// What the commands of a context menu do, and how the window takes the item a menu reports
// chosen.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/panes/context_menu_state.hpp"
#include "crdt/document.hpp"

namespace chat::app {

class ChatApp;

// Performs the command on what the menu was opened on and rebuilds the view. Conversations take
// their commands from perform_channel_command; a code the target kind has no command for does
// nothing.
void perform_context_menu_item(ChatApp& app, const MenuTarget& target, std::uint8_t code,
                               crdt::Document& doc);

// The chosen item's command, performed when the local user may write; an index outside the
// menu's commands chooses nothing.
void perform_menu_choice(ChatApp& app, const ChatContextMenu& menu, std::size_t chosen,
                         crdt::Document& doc);

}  // namespace chat::app
