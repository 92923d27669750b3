/*
 * Tracks and closes the three floating panels kept as ChatApp state; the edit history counts as
 * open while history_target is set.
 */
#include "app/input/floating_panels.hpp"

#include "app/chat_app.hpp"

namespace chat::app {

bool floating_panel_open(const ChatApp& app) {
  return app.picker_open || app.emoji_picker_open || app.history_target.has_value();
}

// Closes one panel per call, so repeated Escapes close them one at a time in this fixed order.
bool close_open_panel(ChatApp& app) {
  if (app.picker_open) {
    app.picker_open = false;
  } else if (app.emoji_picker_open) {
    close_emoji_picker(app);
  } else if (app.history_target) {
    close_edit_history(app);
  } else {
    return false;
  }
  return true;
}

void close_emoji_picker(ChatApp& app) {
  app.emoji_picker_open = false;
  app.emoji_target.reset();
}

void close_edit_history(ChatApp& app) {
  app.history_target.reset();
}

}  // namespace chat::app
