#include "app/call_steps.hpp"

#include "media/media_pump.hpp"

namespace chat::app {

media::CallContext call_context(ChatApp& app, crdt::Document& doc) {
  return {.doc = doc,
          .dispatch = media::action_road(app.actions, doc),
          .backend = *app.media_backend,
          .permissions = app.permissions,
          .local_user = app.local_person.id,
          .chimes = app.chimes,
          .pipelines = app.pipelines,
          .self_view = app.self_view,
          .redraw_requested = app.redraw_requested};
}

void take_pending_call_leave(ChatApp& app, crdt::Document& doc) {
  media::CallContext ctx = call_context(app, doc);
  media::take_pending_leave(app.call, ctx, app.pending_leave);
}

void publish_changed_share_state(ChatApp& app, crdt::Document& doc) {
  if (!app.media.share_state_dirty) return;
  media::CallContext ctx = call_context(app, doc);
  media::publish_screen_share_state(app.call, ctx);
  app.media.share_state_dirty = false;
  app.redraw_requested = true;
}

void run_call_step(ChatApp& app, crdt::Document& doc) {
  media::CallContext ctx = call_context(app, doc);
  media::run_call_media(app.call, app.media, ctx, vesk_callstream::Clock::now());
}

}  // namespace chat::app
