// The window as the toolkit's intent handler and call continuation: the hand-over state lives in
// `handoff`, the rules in media/intent_handling.

#include "app/shell/call_continuity.hpp"

#include "app/chat_view.hpp"
#include "media/intent_handling.hpp"

namespace chat::app {

std::optional<render_call::ChatCallContinuation> call_continuation_snapshot(const ChatApp& app) {
  // Outside a call there is nothing to carry over. Otherwise the call's channel, looked up in the
  // view and possibly null, and its mute, audio-only and sharing flags go to render_call.
  if (!app.call.in_call) return std::nullopt;
  return render_call::call_continuation_snapshot(
      true, find_channel(app, app.call.channel_id),
      {app.call.muted, app.call.audio_only, app.call.sharing});
}

std::vector<vesk_ui::ToolkitRequest> ChatApp::take_intent_requests() {
  const std::optional<media::PendingScreenRequest>& screen = screen_share.screen_request;
  // A pending screen request that carries an intent id counts as the window taking over.
  const bool taking_over = screen && screen->intent_id;
  return media::take_intent_requests(handoff, call, call_continuation_snapshot(*this), taking_over);
}

void ChatApp::handle_intent_event(const vesk_ui::ContinuityEvent& event) {
  media::handle_intent_event(handoff, event);
}

std::optional<vesk_ui::ContinuationRecord> ChatApp::save_call_continuation() const {
  std::optional<render_call::ChatCallContinuation> snapshot = call_continuation_snapshot(*this);
  if (!snapshot) return std::nullopt;
  return render_call::call_continuation_record(*snapshot);
}

bool ChatApp::restore_call_continuation(const vesk_ui::ContinuationRecord& record,
                                        const crdt::Document& doc) {
  std::optional<render_call::ChatCallContinuation> accepted =
      render_call::accepted_call_continuation(record, doc);
  // A record the document does not accept leaves handoff untouched and returns false; an accepted
  // one is stored in handoff.restored.
  if (!accepted) return false;
  handoff.restored = std::move(*accepted);
  return true;
}

}  // namespace chat::app
