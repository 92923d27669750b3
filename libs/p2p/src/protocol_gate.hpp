#pragma once
// The limits of one accepted protocol and the places taken under them.

#include <p2p/endpoint_addr.hpp>
#include <p2p/router.hpp>

#include <cstddef>
#include <map>
#include <memory>

namespace p2p::detail {

// One protocol's limits and how many of its connections are open, in all and by peer key
// (strand only).
struct ProtocolGate {
  explicit ProtocolGate(AcceptLimits l) : limits(std::move(l)) {}
  AcceptLimits limits;
  std::size_t open = 0;
  std::map<EndpointId, std::size_t> open_by_peer;  // keys with no connection are left out

  std::size_t open_from(const EndpointId& peer) const {
    const auto it = open_by_peer.find(peer);
    return it == open_by_peer.end() ? 0 : it->second;
  }
};

// A connection's place under its protocol's limits, given back when the connection ends.
class GateSlot {
 public:
  GateSlot(std::shared_ptr<ProtocolGate> gate, const EndpointId& peer)
      : gate_(std::move(gate)), peer_(peer) {
    ++gate_->open;
    ++gate_->open_by_peer[peer_];
  }
  ~GateSlot() {
    --gate_->open;
    if (auto it = gate_->open_by_peer.find(peer_);
        it != gate_->open_by_peer.end() && --it->second == 0)
      gate_->open_by_peer.erase(it);
  }
  GateSlot(const GateSlot&) = delete;
  GateSlot& operator=(const GateSlot&) = delete;

 private:
  std::shared_ptr<ProtocolGate> gate_;
  EndpointId peer_;
};

}  // namespace p2p::detail
