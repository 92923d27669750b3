/*
 * Each handler hands the call state and a call context to one media operation, and with_call wraps
 * the controls whose operation takes just those two. The context is built from the window and the
 * document at each click and is not kept between them. Starting a call from the header may first
 * write a new voice conversation to the document and then join it.
 */
#include "app/input/call_commands.hpp"

#include <string>

#include "actions/action_constructors.hpp"
#include "actions/dispatch.hpp"
#include "app/call_steps.hpp"
#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/input/channel_commands.hpp"
#include "common/permissions.hpp"
#include "media/screen_share.hpp"

namespace chat::app {
namespace {

// Runs one call control with the window's context.
template <class Control>
void with_call(ChatApp& app, crdt::Document& doc, Control control) {
  // Control is any callable taking the call state and the context, such as media::toggle_mute.
  media::CallContext ctx = call_context(app, doc);
  control(app.call, ctx);
}

// The current workspace's first voice conversation in sidebar order, made when there is none.
std::string voice_conversation_to_join(ChatApp& app, crdt::Document& doc) {
  for (const doc::Channel* c : sorted_channels(app)) {
    if (c->kind == doc::ChannelKind::Voice) return c->id;
  }
  // The new conversation goes into the current workspace with an empty category and the name
  // "Voice"; its id is returned for joining right after the dispatch.
  std::string id = new_channel_id();
  actions::dispatch_chat_action(app, doc,
                                actions::create_channel_action(app.view.current_workspace, "", id,
                                                               "Voice", doc::ChannelKind::Voice));
  return id;
}

}  // namespace

void join_voice_call(ChatApp& app, std::string_view conversation, crdt::Document& doc) {
  media::CallContext ctx = call_context(app, doc);
  media::join_voice_channel(app.call, ctx, conversation);
}

void perform(ChatApp& app, const hit::VoiceChannel& target, crdt::Document& doc) {
  join_voice_call(app, target.id, doc);
}

void perform(ChatApp& app, const hit::StartCall&, crdt::Document& doc) {
  if (!can_write(app.permissions)) return;
  // While in a call the header button only resizes the panel and never joins another conversation.
  if (app.call.in_call) {
    media::toggle_expanded(app.call, app.redraw_requested);
    return;
  }
  // The document is passed on because voice_conversation_to_join may dispatch a create action
  // before the join.
  join_voice_call(app, voice_conversation_to_join(app, doc), doc);
}

void perform(ChatApp& app, const hit::CallParticipantsToggle&, crdt::Document&) {
  media::toggle_participants(app.call);
}

void perform(ChatApp& app, const hit::CallMute&, crdt::Document& doc) {
  with_call(app, doc, media::toggle_mute);
}

void perform(ChatApp& app, const hit::CallDeafen&, crdt::Document& doc) {
  with_call(app, doc, media::toggle_deafen);
}

void perform(ChatApp& app, const hit::CallAudioOnly&, crdt::Document& doc) {
  with_call(app, doc, media::toggle_audio_only);
}

void perform(ChatApp& app, const hit::CallShareScreen&, crdt::Document& doc) {
  media::CallContext ctx = call_context(app, doc);
  // Screen sharing also needs the media, share and handoff state, so it does not go through
  // with_call.
  media::toggle_screen_share(app.call, app.media, app.screen_share, app.handoff, ctx);
}

void perform(ChatApp& app, const hit::CallExpand&, crdt::Document&) {
  media::toggle_expanded(app.call, app.redraw_requested);
}

void perform(ChatApp& app, const hit::CallLeave&, crdt::Document& doc) {
  with_call(app, doc, media::leave_call);
}

}  // namespace chat::app
