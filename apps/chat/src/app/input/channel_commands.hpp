#pragma once

// The commands on one conversation that its context menu and the row swipe offer, and the ids
// of new conversations and categories.

#include <string>
#include <string_view>

#include "app/input/menu_command.hpp"
#include "crdt/document.hpp"
#include "doc/records.hpp"

namespace chat::app {

class ChatApp;

// A conversation's commands are those of its context menu: rename, delete, the two moves and
// archive.
using ChannelCommand = MenuCommand;

// Performs the command on the conversation and rebuilds the view. Renaming opens the rename
// box; the others change the document and need write permission. Deleting or archiving the
// shown conversation leaves none shown until the view picks another.
void perform_channel_command(ChatApp& app, std::string_view conversation, ChannelCommand command,
                             crdt::Document& doc);

// "c_" and "cat_" followed by a random version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_channel_id();
std::string new_category_id();

// A new conversation or category starts in the rename box under its first name. Both need
// write permission, which the callers ask for.
void create_channel_and_rename(ChatApp& app, std::string_view workspace, std::string_view category,
                               std::string_view name, doc::ChannelKind kind, crdt::Document& doc);
void create_category_and_rename(ChatApp& app, std::string_view workspace, crdt::Document& doc);
// Collapses an expanded category and expands a collapsed one; one not in the view collapses.
void toggle_category_collapsed(ChatApp& app, std::string_view category, crdt::Document& doc);

}  // namespace chat::app
