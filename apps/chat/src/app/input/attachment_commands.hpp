#pragma once
// Sharing a file of the attachment directory: opening the picker starts a listing of the
// directory, picking a file starts its import, each on a worker thread; the results come back
// through the window's queues and are taken in `sync`, which sends an imported file as a
// message of its own.

#include <string>
#include <string_view>

#include "app/input/hit_target.hpp"
#include "crdt/document.hpp"

namespace chat::app {

class ChatApp;

void perform(ChatApp& app, const hit::Attach& target, crdt::Document& doc);
void perform(ChatApp& app, const hit::AttachPick& target, crdt::Document& doc);

// Starts importing the file at `path` (bytes as the file system has them) for a message in
// `conversation` by the local user; true when the import was started. Only one import runs at a
// time, and only while the local user may write.
bool start_attachment_import(ChatApp& app, std::string conversation, std::string path);

// Takes the awaited listing off its queue, when it has come.
void receive_attachment_listing(ChatApp& app);
// Takes an import's result off its queue, when one has come, and shares a successful one in its
// conversation.
void receive_imported_attachment(ChatApp& app, crdt::Document& doc);

}  // namespace chat::app
