/*
 * Runs the per-frame state pass in a fixed order. Call hand-over and screen-share following come
 * first, then seeding and the local person, then attachment results, so refresh_view sees all of
 * their writes. After refresh, a workspace that vanished is replaced by the first one and a
 * vanished thread or rename is ended. A second refresh happens only when the workspace changed.
 * Marking the current channel read and the call step run last, on the final view.
 */
#include "app/sync.hpp"

#include <algorithm>

#include "app/call_steps.hpp"
#include "app/chat_view.hpp"
#include "app/focus.hpp"
#include "app/input/attachment_commands.hpp"
#include "app/input/composer_commands.hpp"
#include "app/panes/rename_box.hpp"
#include "doc/people.hpp"
#include "doc/repair.hpp"
#include "doc/seeds.hpp"

namespace chat::app {
namespace {

// In live mode the default workspace is seeded only when missing, and the local person is written
// as online on every pass. Outside live mode the document gets either starter or demo content, and
// no person is put.
void seed_and_put_local_person(ChatApp& app, crdt::Document& doc) {
  const LocalPerson& me = app.local_person;
  if (app.live) {
    if (!doc::is_seeded(doc)) doc::seed_default_workspace(doc, me.id, me.name, me.initials);
    doc::put_person(doc, me.id, me.name, me.initials, static_cast<std::int64_t>(me.color_idx),
                    doc::PresenceStatus::Online);
  } else if (app.seed_starter) {
    doc::seed_default_workspace(doc, me.id, me.name, me.initials);
  } else {
    doc::seed_demo_content(doc);
  }
}

// True when the current workspace had to be replaced.
bool fall_back_to_first_workspace(ChatApp& app) {
  // With no workspaces nothing is replaced and false is returned.
  ChatView& view = app.view;
  if (view.workspaces.empty()) return false;
  const bool known =
      std::any_of(view.workspaces.begin(), view.workspaces.end(),
                  [&](const doc::Workspace& w) { return w.id == view.current_workspace; });
  if (known) return false;
  // Current and selected both move to the first workspace, and the conversation is cleared so the
  // next refresh picks a text channel there.
  view.current_workspace = view.workspaces.front().id;
  view.selected_workspace = view.current_workspace;
  view.current_conversation.clear();
  return true;
}

void close_vanished_thread(ChatApp& app) {
  // A thread whose root message no longer exists in the view is closed.
  if (app.open_thread && !find_message(app, *app.open_thread)) close_thread(app);
}

}  // namespace

void sync(ChatApp& app, crdt::Document& doc) {
  take_pending_call_leave(app, doc);
  apply_handed_over_call(app, doc);
  follow_screen_share(app, doc);
  seed_and_put_local_person(app, doc);
  // The demo attachment migration runs once per app, on its first pass.
  if (!app.demo_repair_done) {
    doc::migrate_demo_attachment_paths(doc);
    app.demo_repair_done = true;
  }
  publish_changed_share_state(app, doc);
  receive_attachment_listing(app);
  receive_imported_attachment(app, doc);
  refresh_view(app, doc);
  const bool workspace_changed = fall_back_to_first_workspace(app);
  close_vanished_thread(app);
  end_vanished_rename(app);
  // The second refresh brings the lists and current conversation in line with the workspace just
  // chosen.
  if (workspace_changed) refresh_view(app, doc);
  // Runs after any second refresh, so the channel marked read is the final current one.
  mark_current_channel_read(app, doc, MessageCount::FromFreshView);
  run_call_step(app, doc);
}

bool needs_animation_frame(const ChatApp& app) {
  // A picture still loading needs one more frame to appear once it is decoded.
  return app.animation_requested || app.call.placement.is_dragging() ||
         app.call.placement.is_handoff_animating() || app.tooltip.has_pending() ||
         !app.images.is_idle();
}

}  // namespace chat::app
