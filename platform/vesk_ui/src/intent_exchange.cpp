/*
 * Runs the call-handoff exchange between copies of the program over an IntentBus. Each copy
 * remembers others' offers and the ones it claimed, plus at most one offer of its own and at most
 * one call it took over. pump() drives it: it delivers claim and bus events to the root widget's
 * intent handler, acts on the requests the widget made, then ends handoffs whose call is over.
 */
#include "vesk_ui/intent_exchange.hpp"

#include <cstdio>
#include <random>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk_ui {

IntentExchange::IntentExchange(std::string application_id, std::unique_ptr<IntentBus> bus)
    : application_id_(std::move(application_id)), bus_(std::move(bus)) {
  // Offers made before this copy started are announced again for it.
  send(BusDiscover{});
}

// Only an offer not yet taken over is withdrawn; a taken-over one was withdrawn when Accepted
// arrived.
IntentExchange::~IntentExchange() {
  if (own_ && !own_->taken_over) send(BusWithdrawn{own_->offer.handoff_id});
}

// Without a bus, or once it has failed, messages are dropped.
void IntentExchange::send(const BusMessage& message) {
  if (bus_ && bus_->usable()) bus_->send(message);
}

std::string IntentExchange::new_handoff_id() {
  std::random_device random;
  // Two random_device draws form the id. Example: bits 0x1f gives "handoff-000000000000001f", 24
  // characters, which fits the buffer.
  std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  char text[32];
  std::snprintf(text, sizeof text, "handoff-%016llx", static_cast<unsigned long long>(bits));
  return text;
}

std::vector<IntentExchange::Offer> IntentExchange::offers() const {
  std::vector<Offer> out;
  for (const auto& [id, seen] : offers_) out.push_back({id, seen.sender, seen.target, seen.call});
  return out;
}

// Other copies hear Claimed, and the intent and response events wait in queued_ for the next
// pump(). Clearing claim_first_ stops offers that arrive later from being claimed automatically.
bool IntentExchange::claim(const std::string& handoff_id) {
  auto it = offers_.find(handoff_id);
  if (it == offers_.end()) return false;
  claims_.insert(handoff_id);
  send(BusClaimed{handoff_id});
  queued_.push_back(IntentEvent{it->second.target, handoff_id, it->second.call});
  queued_.push_back(IntentResponseEvent{handoff_id, {application_id_}});
  claim_first_ = false;
  return true;
}

void IntentExchange::receive(std::vector<ContinuityEvent>& events) {
  if (!bus_) return;
  const std::string self = bus_->self();
  for (BusEnvelope& envelope : bus_->receive()) {
    // The bus delivers this copy's own broadcasts too; once the unique name is known, they are
    // skipped by sender.
    if (!self.empty() && envelope.sender == self) continue;
    const std::string& sender = envelope.sender;
    std::visit(
        [&](auto& m) {
          using M = std::decay_t<decltype(m)>;
          bool mine = false;
          // mine marks status messages about this copy's own offer; Claimed, Declined or Aborted
          // for other offers are ignored.
          if constexpr (requires { m.handoff_id; })
            mine = own_ && own_->offer.handoff_id == m.handoff_id;
          if constexpr (std::is_same_v<M, BusOffer>) {
            // A repeated offer with the same id replaces the stored one.
            offers_[m.handoff_id] = {sender, m.target, m.call, m.record};
            if (claim_first_) claim(m.handoff_id);
          } else if constexpr (std::is_same_v<M, BusWithdrawn>) {
            offers_.erase(m.handoff_id);
            claims_.erase(m.handoff_id);
          } else if constexpr (std::is_same_v<M, BusDiscover>) {
            if (own_ && !own_->taken_over) send(own_->offer);
          } else if constexpr (std::is_same_v<M, BusClaimed>) {
            if (mine) events.push_back(HandoffStatusEvent{m.handoff_id, HandoffStatus::Claimed});
          } else if constexpr (std::is_same_v<M, BusDeclined>) {
            if (mine) events.push_back(HandoffStatusEvent{m.handoff_id, HandoffStatus::Declined});
          } else if constexpr (std::is_same_v<M, BusAborted>) {
            if (mine) events.push_back(HandoffStatusEvent{m.handoff_id, HandoffStatus::Aborted});
          } else if constexpr (std::is_same_v<M, BusAccepted>) {
            offers_.erase(m.handoff_id);
            if (mine && !own_->taken_over) {
              // The handoff ends once the widget has left the call, so that it does not offer
              // the call again meanwhile.
              events.push_back(HandoffTakenOver{m.handoff_id});
              send(BusWithdrawn{m.handoff_id});
              own_->taken_over = true;
            }
          } else {
            // A peer that left the bus takes all its offers with it.
            std::erase_if(offers_,
                          [&](const auto& entry) { return entry.second.sender == sender; });
          }
        },
        envelope.message);
  }
}

void IntentExchange::handle_request(const ToolkitRequest& request, Widget& root,
                                    crdt::Document& doc, std::vector<ContinuityEvent>& events) {
  if (request.kind != RequestKind::App || request.source_application != application_id_) return;
  CallContinuation* continuation = root.as_call_continuation_mut();
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, ContinuationOffer>) {
          if (!has_bus() || !continuation) return;
          if (bus_->self().empty()) {
            // Not connected yet: the offer goes out once the bus answers, or never.
            waiting_offer_ = request;
            return;
          }
          std::optional<ContinuationRecord> record = continuation->save_call_continuation();
          if (!record) return;
          // A new offer replaces the old one, which is withdrawn first so other copies drop it.
          if (own_ && !own_->taken_over) send(BusWithdrawn{own_->offer.handoff_id});
          const CallSurface* surface = root.as_call_surface();
          own_ = OwnOffer{{new_handoff_id(), p.target_application, p.call, std::move(*record)},
                          surface ? surface->call_surface_id() : std::nullopt,
                          false};
          send(own_->offer);
          events.push_back(HandoffStatusEvent{own_->offer.handoff_id, HandoffStatus::Published});
        } else if constexpr (std::is_same_v<P, ContinuationAnswer>) {
          auto offer = offers_.find(p.intent_id);
          // An answer counts only for an offer this copy claimed and still knows of; a failed
          // restore tells the offerer Declined.
          if (!claims_.count(p.intent_id) || offer == offers_.end()) return;
          if (continuation && continuation->restore_call_continuation(offer->second.record, doc)) {
            events.push_back(HandoffStatusEvent{p.intent_id, HandoffStatus::Ready});
          } else {
            send(BusDeclined{p.intent_id});
          }
        } else if constexpr (std::is_same_v<P, ContinuationAccept>) {
          // Accepting needs a live claim. The taken call is remembered with its surface id, so its
          // end can be noticed later.
          if (!claims_.erase(p.intent_id)) return;
          offers_.erase(p.intent_id);
          send(BusAccepted{p.intent_id});
          events.push_back(HandoffCompleted{p.intent_id});
          const CallSurface* surface = root.as_call_surface();
          taken_ = TakenCall{p.intent_id, surface ? surface->call_surface_id() : std::nullopt};
        } else {
          // Any other payload aborts a claim, but only one this copy still holds.
          if (claims_.erase(p.intent_id)) send(BusAborted{p.intent_id});
        }
      },
      request.payload);
}

namespace {

// The widget still runs the call it ran under `surface_id`.
bool still_in_call(Widget& root, const std::optional<std::string>& surface_id) {
  // Without a call surface, an active call is enough; with one, the surface id must also match.
  // Example: offered under id A, now on id B, so the call counts as over.
  const CallSurface* surface = root.as_call_surface();
  return root.call_active() && (!surface || surface->call_surface_id() == surface_id);
}

}  // namespace

void IntentExchange::end_finished_taken_call(Widget& root, std::vector<ContinuityEvent>& events) {
  if (!taken_ || still_in_call(root, taken_->surface_id)) return;
  // The widget keeps the handoff's id while it runs the call it took over, and offers no call
  // meanwhile; once that call is over the id is done with.
  events.push_back(HandoffEnded{taken_->handoff_id});
  taken_.reset();
}

void IntentExchange::end_offer_of_finished_call(Widget& root,
                                                std::vector<ContinuityEvent>& events) {
  if (!own_) return;
  if (still_in_call(root, own_->surface_id)) return;
  if (!own_->taken_over) send(BusWithdrawn{own_->offer.handoff_id});
  events.push_back(HandoffEnded{own_->offer.handoff_id});
  own_.reset();
}

// Events from queued_ and the bus reach the handler before its requests are taken. A held-back
// offer goes first once the bus has a name, and with no bus left handle_request drops it. Returns
// whether the handler was told anything.
bool IntentExchange::pump(Widget& root, crdt::Document& doc) {
  std::vector<ContinuityEvent> events = std::exchange(queued_, {});
  receive(events);
  IntentHandler* handler = root.as_intent_handler();
  if (!handler) return false;
  bool told = !events.empty();
  for (const ContinuityEvent& e : events) handler->handle_intent_event(e);
  events.clear();
  std::vector<ToolkitRequest> requests = handler->take_intent_requests();
  if (waiting_offer_ && (!has_bus() || !bus_->self().empty()))
    requests.insert(requests.begin(), *std::exchange(waiting_offer_, std::nullopt));
  for (const ToolkitRequest& request : requests) handle_request(request, root, doc, events);
  end_offer_of_finished_call(root, events);
  end_finished_taken_call(root, events);
  told = told || !events.empty();
  for (const ContinuityEvent& e : events) handler->handle_intent_event(e);
  return told;
}

}  // namespace vesk_ui
