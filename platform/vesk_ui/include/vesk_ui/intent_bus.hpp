#pragma once
// How copies of one program on one desktop reach each other to hand a call over: the messages
// they exchange and the bus that carries them. Every copy hears every message of its program;
// a message names the handoff it is about.

#include <string>
#include <variant>
#include <vector>

#include "vesk_ui/call_surface.hpp"
#include "vesk_ui/continuity.hpp"

namespace vesk_ui {

// A copy offers its running call; `record` is what that copy saved of it.
struct BusOffer {
  std::string handoff_id;
  std::string target;  // the short identifier of the program that may take it
  RealtimeCallContinuation call;
  ContinuationRecord record;
};
// The offer is gone (its call ended, or the copy took it back).
struct BusWithdrawn {
  std::string handoff_id;
};
// Another copy took up the offer and is restoring the call.
struct BusClaimed {
  std::string handoff_id;
};
// The copy that took up the offer could not restore the call.
struct BusDeclined {
  std::string handoff_id;
};
// The copy that took up the offer gave it up.
struct BusAborted {
  std::string handoff_id;
};
// The copy that took up the offer runs the call now: the offering copy leaves it.
struct BusAccepted {
  std::string handoff_id;
};
// A copy that just joined asks for the offers that are open.
struct BusDiscover {};
// The sender left the bus.
struct BusPeerGone {};
using BusMessage = std::variant<BusOffer, BusWithdrawn, BusClaimed, BusDeclined, BusAborted,
                                BusAccepted, BusDiscover, BusPeerGone>;

struct BusEnvelope {
  std::string sender;
  BusMessage message;
};

class IntentBus {
 public:
  virtual ~IntentBus() = default;
  // This copy's name on the bus; empty until it is connected.
  virtual std::string self() const = 0;
  // Queued, and sent as soon as the bus is connected. Never blocks.
  virtual void send(const BusMessage& message) = 0;
  // What other copies sent since the last call, in order. Never blocks.
  virtual std::vector<BusEnvelope> receive() = 0;
  // False once it is known that there is no bus to reach.
  virtual bool usable() const = 0;
};

}  // namespace vesk_ui
