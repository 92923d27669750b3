/*
 * Each step builds a fresh CallContext from the app for one document and passes the app's call
 * state to media functions. The context holds references into app and doc, so it is rebuilt per
 * step and never kept.
 */
#include "app/call_steps.hpp"

#include "media/handed_over_call.hpp"
#include "media/media_pump.hpp"
#include "media/screen_share.hpp"

namespace chat::app {

// The backend is dereferenced, so app.media_backend must be set before any step runs.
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
  media::take_pending_leave(app.call, ctx, app.handoff.pending_leave);
}

void apply_handed_over_call(ChatApp& app, crdt::Document& doc) {
  media::CallContext ctx = call_context(app, doc);
  media::apply_handed_over_call(app.call, app.media, app.screen_share, app.handoff, ctx);
}

void follow_screen_share(ChatApp& app, crdt::Document& doc) {
  media::CallContext ctx = call_context(app, doc);
  media::poll_screen_share_request(app.call, app.media, app.screen_share, app.handoff, ctx);
  // Watching the share takes the backend and the current time directly rather than through ctx.
  media::watch_screen_share(app.call, app.media, app.screen_share, *app.media_backend,
                            vesk_callstream::Clock::now());
}

void publish_changed_share_state(ChatApp& app, crdt::Document& doc) {
  media::CallContext ctx = call_context(app, doc);
  media::publish_share_state_if_dirty(app.call, app.media, ctx);
}

void run_call_step(ChatApp& app, crdt::Document& doc) {
  media::CallContext ctx = call_context(app, doc);
  // The document's leave is followed first, so a call ended there gets no media run in this step.
  media::follow_document_leave(app.call, ctx);
  media::run_call_media(app.call, app.media, ctx, vesk_callstream::Clock::now());
}

}  // namespace chat::app
