/*
 * Forwards an event to a single text input unchanged, giving every caller one path into the
 * toolkit's boxes.
 */
#include "app/input/text_input_routing.hpp"

namespace chat::app {

bool route_text_input_event(vesk_ui::TextInput& input, const vesk_ui::InputEvent& event,
                            vesk_ui::Modifiers modifiers, double scale_factor,
                            vesk_ui::ToolkitCtx& ctx) {
  return input.handle_event(event, modifiers, scale_factor, ctx);
}

}  // namespace chat::app
