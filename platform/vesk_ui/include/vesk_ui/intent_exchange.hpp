#pragma once
// The toolkit's side of handing a call over between copies of a program: it sends the root
// widget's continuity requests out over the bus, turns what other copies send into the widget's
// continuity events, saves the widget's call for an offer and restores an offered one into it.
//
// A handoff, from the offering copy A to the copy B that takes it up:
//   A's widget offers its call   -> A: published under a handoff id; every copy hears the offer
//   B takes up the offer (claim) -> B: an intent for its program, then who may handle it;
//                                   A: claimed
//   B's widget answers           -> B: the call A saved is restored into B's widget; ready
//   B's widget accepts           -> B: the handoff completed; A: taken over, and ended once
//                                   A's widget has left the call
//   B's call ends                -> B: ended, so that B offers its next call
// Without a bus nothing is offered and nothing fails.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crdt/document.hpp"
#include "vesk_ui/intent_bus.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui {

class IntentExchange {
 public:
  // `bus` may be none: there is no bus on this desktop.
  IntentExchange(std::string application_id, std::unique_ptr<IntentBus> bus);
  IntentExchange(const IntentExchange&) = delete;
  IntentExchange& operator=(const IntentExchange&) = delete;
  // Withdraws this copy's open offer.
  ~IntentExchange();

  // Once per frame, between the widget's operations: delivers what arrived, sends what the
  // widget asks, and ends this copy's offer when its call is over. True when the widget heard
  // of something.
  bool pump(Widget& root, crdt::Document& doc);

  // An open offer of another copy.
  struct Offer {
    std::string handoff_id;
    std::string sender;
    std::string target;
    RealtimeCallContinuation call;
  };
  std::vector<Offer> offers() const;
  // Takes up an open offer: the widget hears of the intent on the next pump. False when no
  // such offer is open.
  bool claim(const std::string& handoff_id);
  // Takes up the first offer that is or becomes open, once.
  void claim_first_offer() { claim_first_ = true; }

  bool has_bus() const { return bus_ != nullptr && bus_->usable(); }

 private:
  struct SeenOffer {
    std::string sender;
    std::string target;
    RealtimeCallContinuation call;
    ContinuationRecord record;
  };
  struct OwnOffer {
    BusOffer offer;
    std::optional<std::string> surface_id;  // of the call it describes
    bool taken_over = false;                // another copy runs the call now
  };
  // A call this copy took over and runs now, by the id of its handoff.
  struct TakenCall {
    std::string handoff_id;
    std::optional<std::string> surface_id;
  };

  void receive(std::vector<ContinuityEvent>& events);
  void handle_request(const ToolkitRequest& request, Widget& root, crdt::Document& doc,
                      std::vector<ContinuityEvent>& events);
  void end_offer_of_finished_call(Widget& root, std::vector<ContinuityEvent>& events);
  void end_finished_taken_call(Widget& root, std::vector<ContinuityEvent>& events);
  std::string new_handoff_id();
  void send(const BusMessage& message);

  std::string application_id_;
  std::unique_ptr<IntentBus> bus_;
  std::optional<OwnOffer> own_;
  std::optional<TakenCall> taken_;
  std::map<std::string, SeenOffer> offers_;
  std::set<std::string> claims_;
  std::vector<ContinuityEvent> queued_;          // for the widget, on the next pump
  std::optional<ToolkitRequest> waiting_offer_;  // made before the bus was connected
  bool claim_first_ = false;
};

}  // namespace vesk_ui
