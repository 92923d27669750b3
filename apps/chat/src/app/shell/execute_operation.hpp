#pragma once
// Encoded chat operations that come back from the toolkit (the resource tree, search hits):
// navigation, which changes only what the window shows, and attachment import.

#include <cstdint>

#include <vesk_ui/widget.hpp>

#include "crdt/document.hpp"
#include "vesk_actions/encoded_action.hpp"

namespace chat::app {

class ChatApp;

// Decodes the operation, checks its class and that what it names still exists, then changes
// the view state; the document is only read. False for a value of another type, and for
// navigation of class 0; an error text when the operation cannot be performed, in which case
// nothing changed. The view is not rebuilt here: the next frame's sync does that.
vesk_ui::OperationResult execute_operation(ChatApp& app, std::uint8_t operation_class,
                                           const vesk_actions::EncodedAction& operation,
                                           crdt::Document& doc);

}  // namespace chat::app
