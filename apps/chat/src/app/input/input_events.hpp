#pragma once

// Where the window's input goes: the open context menu first, then the text input in use, the
// hit targets of the last frame, the conversation-row swipe and the keyboard focus.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vesk_ui/input.hpp>
#include <vesk_ui/widget.hpp>

#include "app/input/hit_target.hpp"
#include "crdt/document.hpp"

namespace chat::app {

class ChatApp;

void handle_event(ChatApp& app, const vesk_ui::InputEvent& event, vesk_ui::Modifiers modifiers,
                  crdt::Document& doc, double scale_factor, vesk_ui::ToolkitCtx& ctx,
                  bool& handled);

// Performs an action of assistive technology on an element of the last frame; false when no
// such element exists or the action is not one it takes.
bool perform_semantic_action(ChatApp& app, std::string_view element_id,
                             const vesk_ui::SemanticAction& action, crdt::Document& doc,
                             vesk_ui::ToolkitCtx& ctx);

}  // namespace chat::app
