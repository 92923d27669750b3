#pragma once
// Accepting connections: a Router hands each incoming connection to the handler registered for the
// ALPN the dialler asked for. A dial under any other ALPN fails its TLS handshake.

#include <p2p/endpoint.hpp>
#include <p2p/result.hpp>
#include <p2p/runtime.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace p2p {

class ProtocolHandler {
 public:
  virtual ~ProtocolHandler() = default;
  // Runs as a task of its own for each accepted connection. Its error ends that connection's
  // handling and is not reported further.
  virtual Task<Result<void>> accept(Connection connection) = 0;
};

// Which peers one protocol answers. Asked during every handshake of that protocol, on the
// endpoint's strand, once the dialler has proven its key: it must answer at once and may be
// changed meanwhile from any thread.
class PeerFilter {
 public:
  virtual ~PeerFilter() = default;
  virtual bool admits(const EndpointId& peer) const = 0;
};

// A PeerFilter that admits the keys it was given. Thread-safe.
class PeerAllowList final : public PeerFilter {
 public:
  bool admits(const EndpointId& peer) const override;
  void allow(const EndpointId& peer);
  void forbid(const EndpointId& peer);
  // Admits exactly `peers` from now on.
  void replace(std::vector<EndpointId> peers);

 private:
  mutable std::mutex mutex_;
  std::vector<EndpointId> peers_;
};

// What one protocol takes in. A handshake that would go beyond it fails (the dialler sees an
// authentication error), before the handler hears of it.
struct AcceptLimits {
  // Peers answered; none answers every key (for a protocol that checks its peers itself).
  std::shared_ptr<const PeerFilter> peers;
  // Connections of this protocol open at once, counted from the check of the dialler's key.
  std::size_t max_connections = 32;
  // Of those, connections from one key: one peer cannot take every place (and the memory each
  // connection may hold) for itself.
  std::size_t max_connections_per_peer = 32;
};

namespace detail {
struct RouterState;
}

class Router {
 public:
  class Builder {
   public:
    // Registers `handler` for `alpn` (1 to 255 bytes) with its limits; a later registration of
    // the same ALPN wins.
    Builder& accept(std::string alpn, std::shared_ptr<ProtocolHandler> handler,
                    AcceptLimits limits = {});
    // Starts accepting. Fails when no protocol is registered or an ALPN is empty or too long.
    Result<Router> spawn();

   private:
    friend class Router;
    explicit Builder(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}
    Endpoint endpoint_;
    struct Protocol {
      std::string alpn;
      std::shared_ptr<ProtocolHandler> handler;
      AcceptLimits limits;
    };
    std::vector<Protocol> protocols_;
  };

  static Builder builder(Endpoint endpoint) { return Builder(std::move(endpoint)); }

  Router(Router&&) noexcept = default;
  Router& operator=(Router&&) noexcept = default;
  // Stops accepting new connections; connections already handed to handlers go on.
  ~Router();

  const Endpoint& endpoint() const;

 private:
  explicit Router(std::shared_ptr<detail::RouterState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::RouterState> state_;
};

}  // namespace p2p
