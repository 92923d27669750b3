/*
 * Draws the local camera player in its laid-out bounds, only while in a call with a stream.
 */
#include "app/draw/call_video.hpp"

namespace chat::app {

void paint_call_video(Frame& f) {
  vesk_ui::VideoPlayer& player = f.app.self_view;
  if (!f.app.call.in_call || !player.has_stream()) return;
  player.draw(f.scene, player.widget_bounds(), f.text, f.theme, f.ctx);
}

}  // namespace chat::app
