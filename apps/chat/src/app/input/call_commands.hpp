#pragma once
// What the call's targets do: joining a voice conversation, the header's call button and the
// call controls. Each borrows the window's call context for the one operation.

#include <string_view>

#include "app/input/hit_target.hpp"
#include "crdt/document.hpp"

namespace chat::app {

class ChatApp;

// Joins the voice conversation's call (leaving another call first); nothing without write
// permission.
void join_voice_call(ChatApp& app, std::string_view conversation, crdt::Document& doc);

void perform(ChatApp& app, const hit::VoiceChannel& target, crdt::Document& doc);
// In a call: the call panel grows or shrinks. Otherwise joins the current workspace's first
// voice conversation, making one named "Voice" when it has none.
void perform(ChatApp& app, const hit::StartCall& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::CallParticipantsToggle& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::CallMute& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::CallDeafen& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::CallAudioOnly& target, crdt::Document& doc);
// Only in a call: stops the share, or asks the desktop for a screen.
void perform(ChatApp& app, const hit::CallShareScreen& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::CallExpand& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::CallLeave& target, crdt::Document& doc);

}  // namespace chat::app
