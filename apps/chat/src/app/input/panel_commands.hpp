#pragma once
// What the elements of the emoji picker and the edit history do.

#include "app/input/hit_target.hpp"
#include "crdt/document.hpp"

namespace chat::app {

class ChatApp;

void perform(ChatApp& app, const hit::AddReaction& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::EditHistory& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::EmojiChoice& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::ComposerEmoji& target, crdt::Document& doc);

}  // namespace chat::app
