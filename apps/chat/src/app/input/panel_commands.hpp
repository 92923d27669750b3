#pragma once
// What the elements of the emoji picker and the edit history do, and how the three floating
// panels close: a press outside them, Escape, beginning an edit or opening another.

#include "app/input/hit_target.hpp"
#include "crdt/document.hpp"

namespace chat::app {

class ChatApp;

// Whether one of the emoji picker, the edit history and the attachment picker is open; typing
// does not reach the composer meanwhile.
bool floating_panel_open(const ChatApp& app);

// Closes the first open of, in this order, the attachment picker, the emoji picker and the edit
// history; true when one was closed. The step of Escape and of a press outside them that comes
// before the panes.
bool close_open_panel(ChatApp& app);

void close_emoji_picker(ChatApp& app);
void close_edit_history(ChatApp& app);

void perform(ChatApp& app, const hit::AddReaction& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::EditHistory& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::EmojiChoice& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::ComposerEmoji& target, crdt::Document& doc);

}  // namespace chat::app
