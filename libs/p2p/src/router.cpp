/*
 * Builds and installs the acceptor through which a router's endpoint takes incoming connections.
 * spawn turns each registered ALPN into a handler entry and a ProtocolGate holding its limits,
 * then posts the finished Acceptor to the endpoint's strand. The endpoint later calls the
 * acceptor's handle function with each accepted connection, and that function starts the matching
 * handler as its own coroutine. RouterState keeps the endpoint open and remembers the acceptor, so
 * the destructor can ask the strand to clear that one. PeerAllowList is a mutex-guarded key list,
 * so it can be changed while connections are being admitted.
 */
#include <p2p/router.hpp>

#include "access.hpp"
#include "endpoint_core.hpp"

#include <asio/co_spawn.hpp>

#include <algorithm>
#include <map>

namespace p2p {
namespace detail {

// Holding the Endpoint keeps the endpoint open for the router's lifetime. The acceptor pointer
// tells clear_acceptor which acceptor this router installed.
struct RouterState {
  Endpoint endpoint;
  std::shared_ptr<const Acceptor> acceptor;
};

}  // namespace detail

namespace {

// The coroutine holds its own reference to the handler, so the handler outlives the router if a
// connection is still being served.
Task<void> run_handler(std::shared_ptr<ProtocolHandler> handler, Connection connection) {
  // The handler's error ends its own work only; there is nobody to report it to.
  auto result = co_await handler->accept(std::move(connection));
  (void)result;
}

}  // namespace

bool PeerAllowList::admits(const EndpointId& peer) const {
  std::lock_guard lock(mutex_);
  return std::find(peers_.begin(), peers_.end(), peer) != peers_.end();
}

void PeerAllowList::allow(const EndpointId& peer) {
  std::lock_guard lock(mutex_);
  // Allowing a key already present leaves the list unchanged, so repeated calls do not stack.
  if (std::find(peers_.begin(), peers_.end(), peer) == peers_.end()) peers_.push_back(peer);
}

void PeerAllowList::forbid(const EndpointId& peer) {
  std::lock_guard lock(mutex_);
  // Removes every copy of the key, not just the first.
  std::erase(peers_, peer);
}

void PeerAllowList::replace(std::vector<EndpointId> peers) {
  std::lock_guard lock(mutex_);
  // Takes the list as given; duplicates are not removed.
  peers_ = std::move(peers);
}

Router::Builder& Router::Builder::accept(std::string alpn, std::shared_ptr<ProtocolHandler> handler,
                                         AcceptLimits limits) {
  protocols_.push_back({std::move(alpn), std::move(handler), std::move(limits)});
  return *this;
}

Result<Router> Router::Builder::spawn() {
  if (protocols_.empty()) return Error{ErrorKind::protocol_refused, "no protocol registered"};
  // Keyed by ALPN: registering the same ALPN twice keeps the later handler and the later gate.
  auto handlers = std::make_shared<std::map<std::string, std::shared_ptr<ProtocolHandler>>>();
  auto acceptor = std::make_shared<detail::Acceptor>();
  for (auto& [alpn, handler, limits] : protocols_) {
    // These checks run before anything is posted, so a bad entry leaves the endpoint without this
    // acceptor. The 1 to 255 byte range is the one-byte length of a TLS ALPN name.
    if (alpn.empty() || alpn.size() > 255) {
      return Error{ErrorKind::protocol_refused, "ALPN must be 1 to 255 bytes"};
    }
    if (!handler) return Error{ErrorKind::protocol_refused, "no handler for ALPN " + alpn};
    (*handlers)[alpn] = handler;
    acceptor->gates[alpn] = std::make_shared<detail::ProtocolGate>(limits);
  }
  const auto& core = detail::Access::hold(endpoint_)->core;
  // The names come from the map, so they are unique and in sorted order.
  for (const auto& [alpn, handler] : *handlers) acceptor->alpns.push_back(alpn);
  acceptor->handle = [handlers, ex = core->runtime_executor()](Connection connection) {
    auto it = handlers->find(connection.alpn());
    // A connection whose ALPN has no handler is dropped here without being served.
    if (it == handlers->end()) return;
    // The empty completion handler discards any exception thrown by the handler coroutine.
    asio::co_spawn(ex, run_handler(it->second, std::move(connection)), [](std::exception_ptr) {});
  };
  std::shared_ptr<const detail::Acceptor> shared = acceptor;
  // The Router is built only after the post is accepted; a released runtime gives a closed error
  // instead.
  if (!core->post([c = core.get(), shared] { c->set_acceptor(shared); })) {
    return Error{ErrorKind::closed, "runtime stopped"};
  }
  return Router(std::make_shared<detail::RouterState>(
      detail::RouterState{std::move(endpoint_), std::move(shared)}));
}

Router::~Router() {
  // A moved-from router has no state and clears nothing.
  if (!state_) return;
  const auto& core = detail::Access::hold(state_->endpoint)->core;
  core->post([c = core.get(), acceptor = state_->acceptor] { c->clear_acceptor(acceptor.get()); });
}

const Endpoint& Router::endpoint() const {
  return state_->endpoint;
}

}  // namespace p2p
