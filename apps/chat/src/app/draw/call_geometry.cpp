/*
 * Derives the call's geometry from ChatApp state. Tiles and the featured sharer come from
 * render_call, using the local user's id, the local flags and the participants cached under the
 * call's channel. The control bar is built from the current call state, with widths taken from the
 * dock's measured labels. The stage, grid and first tile all follow from the top of that bar. The
 * floating rectangle is that first tile when expanded, else the placement's rect. The panel rect
 * adds the dock height derived from the transition's progress.
 */
#include "app/draw/call_geometry.hpp"

#include "app/draw/ui_text.hpp"
#include "common/permissions.hpp"
#include "render_call/call_controls_geometry.hpp"

namespace chat::app {
namespace {

render_call::LocalCallFlags local_flags(const ChatApp& app) {
  // The fields go in as muted, audio_only, sharing. Deafening is not among them.
  return {app.call.muted, app.call.audio_only, app.call.sharing};
}

}  // namespace

std::span<const doc::CallParticipant> cached_call_participants(const ChatApp& app) {
  auto it = app.call_participants.find(app.call.channel_id);
  // A channel with no cached entry gives an empty span. Otherwise the span views the map's vector
  // and is valid only while that entry is unchanged.
  if (it == app.call_participants.end()) return {};
  return it->second;
}

std::vector<render_call::CallTile> call_tiles(const ChatApp& app) {
  return render_call::call_tiles(app.local_person.id, local_flags(app),
                                 cached_call_participants(app));
}

std::optional<std::string> call_tile_keys(const ChatApp& app) {
  return render_call::featured_participant(app.local_person.id, local_flags(app),
                                           cached_call_participants(app));
}

CallControls draw_call_controls(const ChatApp& app) {
  const media::LocalCall& call = app.call;
  const bool writable = can_write(app.permissions);
  // Write permission gates mute, deafen, audio-only and starting a share. Collapse and leave are
  // always enabled, and only leave is marked dangerous.
  std::vector<CallControl> buttons = {
      {ui_text(call.muted ? "chat-call-unmute" : "chat-call-mute"),
       call.muted,
       writable,
       false,
       hit::CallMute{},
       {}},
      {ui_text(call.deafened ? "chat-call-undeafen" : "chat-call-deafen"),
       call.deafened,
       writable,
       false,
       hit::CallDeafen{},
       {}},
      {ui_text("chat-call-audio-only"), call.audio_only, writable, false, hit::CallAudioOnly{}, {}},
      // Sharing is where a call shows a screen, so its button sits on the stage; stopping a
      // share needs no permission, starting one does.
      {ui_text(call.sharing ? "chat-call-stop-sharing" : "chat-call-share-screen"),
       call.sharing,
       call.sharing || writable,
       false,
       hit::CallShareScreen{},
       {}},
      {ui_text("chat-call-collapse"), false, true, false, hit::CallExpand{}, {}},
      {ui_text("chat-call-leave"), false, true, true, hit::CallLeave{}, {}},
  };
  std::vector<double> widths;
  widths.reserve(buttons.size());
  for (const CallControl& b : buttons)
    widths.push_back(render_call::call_control_width(b.label, app.call_dock.width_of(b.label)));
  render_call::CallControlsLayout layout =
      render_call::call_controls_layout(app.bounds, app.call_dock.metrics, widths);
  // The rects pair with buttons by index, so the layout must give at least one rect per width
  // passed in, in the same order.
  for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i].rect = layout.buttons[i];
  return {layout.bar, std::move(buttons)};
}

CallStageLayout call_stage_layout(const ChatApp& app, std::size_t tile_count, bool featured) {
  CallStageLayout out;
  out.controls = draw_call_controls(app);
  // The stage ends at the bar's top, so the controls have to be laid out first.
  out.stage = render_call::call_stage_rect(app.bounds, app.call_dock.metrics, out.controls.bar.y0);
  out.grid = render_call::call_tile_grid(out.stage, tile_count, featured);
  out.first_tile = render_call::first_tile_rect(out.stage, out.grid);
  return out;
}

Rect chrome_or_bounds_rect(const ChatApp& app) {
  const Rect& c = app.chrome_rect;
  // A chrome rect of zero width or height, such as one never set, falls back to the window bounds.
  return c.width() > 0 && c.height() > 0 ? c : app.bounds;
}

Rect floating_call_rect(const ChatApp& app) {
  if (app.call.expanded) {
    // Expanded, the whole stage layout is computed again just to take the local tile's rect.
    return call_stage_layout(app, call_tiles(app).size(), call_tile_keys(app).has_value())
        .first_tile;
  }
  return app.call.placement.rect(app.bounds, chrome_or_bounds_rect(app));
}

double current_call_dock_height(const ChatApp& app) {
  return render_call::call_dock_height(app.dock_transition.progress);
}

Rect current_call_panel_rect(const ChatApp& app) {
  return render_call::call_panel_rect(floating_call_rect(app), current_call_dock_height(app));
}

void attach_call_chrome(ChatApp& app) {
  using render_call::kCallChromeSide;
  app.call.placement.set_attached_chrome(
      {kCallChromeSide, render_call::kCallChromeTop, kCallChromeSide, current_call_dock_height(app)});
}

render_call::CallPanelPainters call_panel_painters(const ChatApp& app) {
  const media::LocalCall& call = app.call;
  return render_call::call_panel_painters(call.in_call, call.expanded, call.placement.is_detached(),
                                          call.surface_flags);
}

}  // namespace chat::app
