#pragma once
// The start of an attachment import, shared by the attachment picker and operations.

#include <string_view>

namespace chat::app {

class ChatApp;

// Starts importing the file at `path` into the conversation; true when the import was started.
bool start_attachment_import(ChatApp& app, std::string_view conversation, std::string_view path);

}  // namespace chat::app
