#pragma once
// Handing an input event to one of the window's text inputs.

#include <vesk_ui/input.hpp>
#include <vesk_ui/text_input.hpp>
#include <vesk_ui/widget.hpp>

namespace chat::app {

// Hands the event to the input, which edits its text, moves its caret or sets its submit flag;
// true when the input acted on it.
bool route_text_input_event(vesk_ui::TextInput& input, const vesk_ui::InputEvent& event,
                            vesk_ui::Modifiers modifiers, double scale_factor,
                            vesk_ui::ToolkitCtx& ctx);

}  // namespace chat::app
