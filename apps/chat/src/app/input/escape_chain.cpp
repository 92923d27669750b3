/*
 * Gives Escape its order: floating panels, then the expanded call view, then the thread; only the
 * first open one is closed.
 */
#include "app/input/escape_chain.hpp"

#include "app/chat_app.hpp"
#include "app/focus.hpp"
#include "app/input/floating_panels.hpp"

namespace chat::app {

bool close_on_escape(ChatApp& app) {
  if (close_open_panel(app)) return true;
  if (app.call.expanded) {
    app.call.expanded = false;
    app.redraw_requested = true;
    return true;
  }
  if (app.open_thread) {
    close_thread(app);
    return true;
  }
  return false;
}

}  // namespace chat::app
