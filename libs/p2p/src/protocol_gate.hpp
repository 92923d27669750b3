#pragma once
// The limits of one accepted protocol and the places taken under them.

#include <p2p/router.hpp>

#include <cstddef>
#include <memory>

namespace p2p::detail {

// One protocol's limits and how many of its connections are open (strand only).
struct ProtocolGate {
  explicit ProtocolGate(AcceptLimits l) : limits(std::move(l)) {}
  AcceptLimits limits;
  std::size_t open = 0;
};

// A connection's place under its protocol's limit, given back when the connection ends.
class GateSlot {
 public:
  explicit GateSlot(std::shared_ptr<ProtocolGate> gate) : gate_(std::move(gate)) { ++gate_->open; }
  ~GateSlot() { --gate_->open; }
  GateSlot(const GateSlot&) = delete;
  GateSlot& operator=(const GateSlot&) = delete;

 private:
  std::shared_ptr<ProtocolGate> gate_;
};

}  // namespace p2p::detail
