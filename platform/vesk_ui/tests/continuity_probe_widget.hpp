/*
 * Acts as both the offering and the taking side of a call handover, driven by the toolkit in a
 * fixed cycle. handle_intent_event records each event in log and sets private flags. sync applies
 * those flags on the following frame. take_intent_requests turns them into app requests, which the
 * toolkit drains. The offerer queues one ContinuationOffer, learns its handoff id from Published
 * and leaves its call on the sync after a matching HandoffTakenOver. The taker keeps the pending
 * intent, answers it until the call is restored, joins on the sync after Ready and then queues
 * ContinuationAccept.
 */
#pragma once
// A widget that hands its call over the way a call window does, in miniature: it offers a
// running call once, takes up an intent for it, answers, applies a restored call on its next
// sync and accepts; the offering one leaves its call when told it was taken over.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_ui/call_surface.hpp"
#include "vesk_ui/continuity.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::testing {

inline constexpr const char* kProbeApp = "org.example.Probe";
inline constexpr const char* kProbeShortApp = "probe";

class ContinuityProbe final : public Widget, public IntentHandler, public CallContinuation {
 public:
  // What happened, in order: "status Published", "intent h1", "taken-over h1", ...
  std::vector<std::string> log;
  std::optional<RealtimeCallContinuation> call;  // the running call
  // Set by restore_call_continuation. sync joins only when this equals the pending call.
  std::optional<RealtimeCallContinuation> restored;
  // Whatever bytes the last restore was handed, kept even when the restore was refused.
  std::optional<std::string> restored_bytes;
  bool refuse_restore = false;
  // Set on Published for the offerer, or on joining for the taker, and cleared by a matching
  // HandoffEnded. While it is set, no new offer is queued.
  std::optional<std::string> handoff_id;
  // Blocks a second offer until Published, Declined or Aborted resets it.
  bool offered = false;

  explicit ContinuityProbe(std::optional<RealtimeCallContinuation> running = std::nullopt)
      : call(std::move(running)) {}

  void draw(Scene&, const Rect&, TextRenderer&, const Theme&, DrawCtx&) override {}
  bool call_active() const override { return call.has_value(); }
  IntentHandler* as_intent_handler() override { return this; }
  const CallContinuation* as_call_continuation() const override { return this; }
  CallContinuation* as_call_continuation_mut() override { return this; }

  // The frame's state pass: leaves a call taken over elsewhere, applies a restored one.
  void sync(crdt::Document&) override {
    // exchange clears the marker, so the call is left only once per takeover.
    if (std::optional<std::string> leave = std::exchange(pending_leave_, std::nullopt)) {
      call.reset();
      log.push_back("left " + *leave);
    }
    // ready_ is cleared on every sync, even with nothing pending, so a Ready counts only for the
    // sync right after it.
    if (!std::exchange(ready_, false) || !pending_) return;
    // Joins only when the restored call equals the pending one. For example, a record "w1/v1"
    // restored into a pending call for w1/v1 reproduces it exactly.
    if (!restored || *restored != pending_->second) return;
    call = pending_->second;
    handoff_id = pending_->first;
    // Makes the next take_intent_requests queue the accept.
    publish_ = true;
    log.push_back("joined " + call->channel_id);
  }

  std::vector<ToolkitRequest> take_intent_requests() override {
    if (!handoff_id && !offered && call) {
      offered = true;
      queue(ContinuationOffer{kProbeShortApp, *call});
    }
    // The accept goes out once, and only while the joined call is on the pending intent's channel.
    if (std::exchange(publish_, false) && pending_ && call &&
        call->channel_id == pending_->second.channel_id)
      queue(ContinuationAccept{pending_->first});
    // Hands the queued requests to the caller and leaves the queue empty.
    return std::exchange(requests_, {});
  }

  void handle_intent_event(const ContinuityEvent& event) override {
    if (const auto* s = std::get_if<HandoffStatusEvent>(&event)) {
      // The names are indexed by the status's integer value.
      static const char* names[] = {"Published", "Ready", "Declined", "Aborted", "Claimed"};
      log.push_back(std::string("status ") + names[static_cast<int>(s->status)]);
      if (s->status == HandoffStatus::Published) handoff_id = s->id;
      if (s->status == HandoffStatus::Published || s->status == HandoffStatus::Declined ||
          s->status == HandoffStatus::Aborted)
        offered = false;
      if (s->status == HandoffStatus::Ready) ready_ = true;
    } else if (const auto* i = std::get_if<IntentEvent>(&event)) {
      log.push_back("intent");
      // Only intents aimed at the short app name that carry a call become pending. A later one
      // replaces an earlier one.
      if (i->target_application == kProbeShortApp && i->call)
        pending_ = std::pair{i->intent_id, *i->call};
    } else if (const auto* r = std::get_if<IntentResponseEvent>(&event)) {
      log.push_back("response");
      // Answers only its own pending intent, only when at least one handler responded, and only
      // while the call is not yet restored.
      if (pending_ && pending_->first == r->intent_id && !r->handlers.empty() &&
          (!restored || *restored != pending_->second))
        queue(ContinuationAnswer{pending_->first, pending_->second});
    } else if (const auto* t = std::get_if<HandoffTakenOver>(&event)) {
      log.push_back("taken-over");
      // Reacts only to the handoff this widget published or joined. The call itself is left on the
      // next sync.
      if (handoff_id == t->handoff_id) pending_leave_ = t->handoff_id;
    } else if (const auto* c = std::get_if<HandoffCompleted>(&event)) {
      log.push_back("completed");
      // Completion of this widget's handoff drops the pending intent.
      if (handoff_id == c->handoff_id) pending_.reset();
    } else if (const auto* e = std::get_if<HandoffEnded>(&event)) {
      log.push_back("ended");
      if (handoff_id == e->handoff_id) handoff_id.reset();
    }
  }

  std::optional<ContinuationRecord> save_call_continuation() const override {
    if (!call) return std::nullopt;
    // Format 1 stores the workspace and channel joined by a slash, for example "w1/v1".
    return ContinuationRecord{1, call->workspace_id + "/" + call->channel_id};
  }

  bool restore_call_continuation(const ContinuationRecord& record, const crdt::Document&) override {
    // The bytes are kept before any check, so a test can see them even when the restore is
    // refused.
    restored_bytes = record.bytes;
    std::size_t slash = record.bytes.find('/');
    if (refuse_restore || record.format != 1 || slash == std::string::npos || !pending_)
      return false;
    RealtimeCallContinuation got = pending_->second;
    // The split is at the first slash, so any later slashes stay in the channel id.
    got.workspace_id = record.bytes.substr(0, slash);
    got.channel_id = record.bytes.substr(slash + 1);
    restored = got;
    return true;
  }

  // Asks for a request the window's rules would not send, to see the toolkit ignore it.
  void queue_raw(ToolkitRequest request) { requests_.push_back(std::move(request)); }

  const std::optional<std::pair<std::string, RealtimeCallContinuation>>& pending() const {
    return pending_;
  }

 private:
  void queue(AppRequestPayload payload) {
    // Requests are numbered from 1 by the pre-increment.
    requests_.push_back({RequestKind::App, kProbeApp, std::move(payload), ++counter_});
  }

  std::vector<ToolkitRequest> requests_;
  std::uint64_t counter_ = 0;
  std::optional<std::pair<std::string, RealtimeCallContinuation>> pending_;
  std::optional<std::string> pending_leave_;
  bool ready_ = false;
  bool publish_ = false;
};

}  // namespace vesk_ui::testing
