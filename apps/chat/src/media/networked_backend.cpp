/*
 * Implements MediaBackend over a p2p endpoint with its own runtime. Each connected peer gets a
 * bounded queue of shared encoded frames, drained by a run_media_sender task. Incoming frames
 * arrive from MediaProtocol handlers through one bounded queue, which poll_frames drains. A single
 * CallPeerKeys object is both the endpoint's handshake filter and the handlers' sender map, and
 * set_call_peers fills it. create_media_backend chooses this backend only when a D-Bus session bus
 * or a Wayland display is named in the environment.
 */
#include "media/networked_backend.hpp"

#include <cstdlib>

#include "media/media_protocol.hpp"
#include "media/media_stream.hpp"
#include "media/simulated_backend.hpp"

namespace chat::media {
namespace {

struct BoundEndpoint {
  p2p::Endpoint endpoint;
  p2p::Router router;
  std::string ticket;
};

p2p::Task<std::optional<BoundEndpoint>> bind_media_endpoint(
    p2p::EndpointConfig config, p2p::Sender<MediaFrame> incoming,
    std::shared_ptr<const CallPeerKeys> call_keys) {
  auto endpoint = co_await p2p::Endpoint::bind(config);
  if (!endpoint) co_return std::nullopt;
  p2p::AcceptLimits limits;
  // The same keys admit peers at the handshake and, in MediaProtocol, check the sender of each
  // frame.
  limits.peers = call_keys;
  limits.max_connections = kMaxMediaConnections;
  limits.max_connections_per_peer = kMaxMediaConnectionsPerPeer;
  auto router = p2p::Router::builder(*endpoint)
                    .accept(std::string(kMediaProtocol),
                            std::make_shared<MediaProtocol>(std::move(incoming), call_keys),
                            std::move(limits))
                    .spawn();
  if (!router) co_return std::nullopt;
  std::string ticket;
  ticket.reserve(128);
  // The ticket is the endpoint address as JSON, which connect_peer and set_call_peers parse back.
  ticket += endpoint->addr().to_json();
  co_return BoundEndpoint{std::move(*endpoint), std::move(*router), std::move(ticket)};
}

}  // namespace

std::unique_ptr<NetworkedMediaBackend> NetworkedMediaBackend::create(p2p::EndpointConfig config) {
  auto started = p2p::Runtime::start(2);
  if (!started) return nullptr;
  std::shared_ptr<p2p::Runtime> runtime(std::move(*started));
  // The sending half goes to the protocol handlers; the receiving half stays with this backend for
  // poll_frames.
  auto [sender, receiver] = p2p::bounded_queue<MediaFrame>(kMediaQueueCapacity);
  config.stream_receive_window = kMediaReceiveWindow;
  config.connection_receive_window = kMediaReceiveWindow;
  auto call_keys = std::make_shared<CallPeerKeys>();
  // Creation waits on the runtime for the bind to finish.
  auto bound = runtime->block_on(bind_media_endpoint(config, std::move(sender), call_keys));
  if (!bound) return nullptr;
  return std::unique_ptr<NetworkedMediaBackend>(new NetworkedMediaBackend(
      std::move(runtime), std::move(bound->endpoint), std::move(bound->router),
      std::move(bound->ticket), std::move(receiver), std::move(call_keys)));
}

NetworkedMediaBackend::NetworkedMediaBackend(std::shared_ptr<p2p::Runtime> runtime,
                                             p2p::Endpoint endpoint, p2p::Router router,
                                             std::string ticket, p2p::Receiver<MediaFrame> incoming,
                                             std::shared_ptr<CallPeerKeys> call_keys)
    : runtime_(std::move(runtime)),
      endpoint_(std::move(endpoint)),
      router_(std::move(router)),
      local_ticket_(std::move(ticket)),
      incoming_(std::move(incoming)),
      call_keys_(std::move(call_keys)) {}

NetworkedMediaBackend::~NetworkedMediaBackend() {
  runtime_.reset();
  endpoint_.reset();
  router_.reset();
  local_ticket_.clear();
  incoming_.reset();
  peers_.clear();
}

bool NetworkedMediaBackend::connect_peer(std::string_view ticket) {
  // This process's own ticket is refused; a ticket already connected reports true without starting
  // a second task.
  if (ticket == local_ticket_) return false;
  const std::string key(ticket);
  if (peers_.contains(key)) return true;
  auto addr = p2p::EndpointAddr::from_json(ticket);
  if (!addr) return false;
  // Each peer has its own bounded queue, so a peer whose queue is full misses frames without
  // holding back the others.
  auto [sender, receiver] = p2p::bounded_queue<SharedBytes>(kMediaQueueCapacity);
  runtime_->spawn(run_media_sender(*endpoint_, std::move(*addr), std::move(receiver)));
  peers_.emplace(key, std::move(sender));
  return true;
}

void NetworkedMediaBackend::set_call_peers(std::span<const CallPeer> peers) {
  std::vector<std::pair<p2p::EndpointId, std::string>> senders;
  senders.reserve(peers.size());
  for (const CallPeer& peer : peers) {
    // This process's own ticket and unparseable tickets yield no key; a peer left out here is
    // neither admitted nor has its frames taken.
    if (peer.ticket == local_ticket_) continue;
    auto addr = p2p::EndpointAddr::from_json(peer.ticket);
    if (!addr) continue;
    senders.emplace_back(addr->id, peer.user_id);
  }
  call_keys_->replace(std::move(senders));
}

bool NetworkedMediaBackend::send_frame(MediaFrame frame) {
  auto encoded = encode_media_frame(frame);
  if (!encoded) return false;
  // Encoded once and shared by the queues of all peers.
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded));
  bool accepted = false;
  for (auto it = peers_.begin(); it != peers_.end();) {
    switch (it->second.try_send(bytes)) {
      case p2p::SendStatus::accepted:
        accepted = true;
        ++it;
        break;
      case p2p::SendStatus::full:  // this peer misses the frame
        ++it;
        break;
      case p2p::SendStatus::closed:  // its task ended; a later connect_peer starts anew
        it = peers_.erase(it);
        break;
    }
  }
  // True if at least one peer took the frame; false when there are no peers.
  return accepted;
}

std::vector<MediaFrame> NetworkedMediaBackend::poll_frames() {
  std::vector<MediaFrame> out;
  while (out.size() < kMaxPolledFrames) {
    auto next = incoming_->try_recv();
    // Stops at an empty or closed queue, as well as at kMaxPolledFrames.
    if (next.status != p2p::RecvStatus::value) break;
    out.push_back(std::move(*next.value));
  }
  return out;
}

std::unique_ptr<MediaBackend> create_media_backend() {
  // The networked backend requires one of these session variables; if its creation fails, the
  // simulated backend is used instead.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr ||
      std::getenv("WAYLAND_DISPLAY") != nullptr) {
    if (auto networked = NetworkedMediaBackend::create()) return networked;
  }
  return simulated_media_backend();
}

}  // namespace chat::media
