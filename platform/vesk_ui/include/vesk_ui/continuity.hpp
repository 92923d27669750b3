#pragma once
// Continuity: handing a running call from one copy of a program to another on the same desktop.
// The records a call continuation is made of, the requests a widget sends out and the events
// that come back, and the interface the toolkit reaches the widget's intent handling through.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/declare.hpp"

namespace vesk_ui {

// Which media a call had on.
struct RealtimeMediaFacets {
  bool microphone = false;
  bool camera = false;
  bool screen_share = false;
  bool share_audio = false;
  bool operator==(const RealtimeMediaFacets&) const = default;
};

// How the person had set the controls of those media.
struct RealtimeControlIntent {
  bool microphone_muted = false;
  bool camera_muted = false;
  bool screen_share_paused = false;
  bool share_audio_muted = false;
  bool operator==(const RealtimeControlIntent&) const = default;
};

// A call as an intent carries it: where it runs, which media were on and how.
struct RealtimeCallContinuation {
  std::string workspace_id;
  std::string channel_id;
  RealtimeMediaFacets media;
  RealtimeControlIntent controls;
  bool operator==(const RealtimeCallContinuation&) const = default;
};

// Payloads of application requests.
// Offers the running call for continuation elsewhere; `target_application` is the short
// identifier of the program that may take it.
struct ContinuationOffer {
  std::string target_application;
  RealtimeCallContinuation call;
  bool operator==(const ContinuationOffer&) const = default;
};
// Answers an intent with the call the widget holds for it: the toolkit restores that call into
// the widget and reports when it is ready.
struct ContinuationAnswer {
  std::string intent_id;
  RealtimeCallContinuation call;
  bool operator==(const ContinuationAnswer&) const = default;
};
// The widget took the call over: the offering copy leaves it.
struct ContinuationAccept {
  std::string intent_id;
  bool operator==(const ContinuationAccept&) const = default;
};
// The widget could not take the call over.
struct ContinuationAbort {
  std::string intent_id;
  bool operator==(const ContinuationAbort&) const = default;
};
using AppRequestPayload =
    std::variant<ContinuationOffer, ContinuationAnswer, ContinuationAccept, ContinuationAbort>;

enum class RequestKind : std::uint8_t { App = 18 };

// A request a widget sends out, addressed with its application identifier (reverse-domain).
struct ToolkitRequest {
  RequestKind kind = RequestKind::App;
  std::string source_application;
  AppRequestPayload payload;
  std::uint64_t number = 0;
  bool operator==(const ToolkitRequest&) const = default;
};

// Continuity events.
enum class HandoffStatus : std::uint8_t {
  Published,  // the offer went out under the event's id
  Ready,      // the call restored for the event's intent can be applied
  Declined,   // a copy that took up the offer could not restore it
  Aborted,    // a copy that took up the offer gave it up
  Claimed,    // a copy took up the offer
};
struct HandoffStatusEvent {
  std::string id;
  HandoffStatus status = HandoffStatus::Published;
};
// An intent addressed to an application (its short identifier).
struct IntentEvent {
  std::string target_application;
  std::string intent_id;
  std::optional<RealtimeCallContinuation> call;
};
// Who can handle the intent: the applications that may answer it.
struct IntentResponseEvent {
  std::string intent_id;
  std::vector<std::string> handlers;
};
// Another copy took over the call offered under the handoff id: this one leaves it.
struct HandoffTakenOver {
  std::string handoff_id;
};
// The handoff under this id is complete: its intent is no longer pending.
struct HandoffCompleted {
  std::string handoff_id;
};
// The handoff under this id is over and its id forgotten.
struct HandoffEnded {
  std::string handoff_id;
};
using ContinuityEvent = std::variant<HandoffStatusEvent, IntentEvent, IntentResponseEvent,
                                     HandoffTakenOver, HandoffCompleted, HandoffEnded>;

// A widget's intent handling, in table order.
class IntentHandler {
 public:
  virtual ~IntentHandler() = default;
  // The requests queued since the last call, taken out.
  virtual std::vector<ToolkitRequest> take_intent_requests() = 0;
  virtual void handle_intent_event(const ContinuityEvent& event) = 0;
};

}  // namespace vesk_ui

JSON_DECLARE_CODEC(vesk_ui::RealtimeMediaFacets);
JSON_DECLARE_CODEC(vesk_ui::RealtimeControlIntent);
