#pragma once
// Replication's side of the network: one QUIC endpoint with this copy's kept key, accepting
// the document protocol from trusted peers only and invitations from anyone holding an open
// one, dialling every trusted peer it is not connected to (again and again, with back-off),
// and moving frames between connections and the main thread's Inbox. Everything here runs on
// a 2-thread p2p runtime; the main thread only pushes frames through PeerLinks.
//
// Each connection carries one unidirectional stream each way for the document protocol
// (SyncCore's messages, and blob requests and refusals), and one stream per blob sent. A
// connection from a key that is not in the peers file is closed before anything of it is
// read, and the log says so.

#include <spdlog/logger.h>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "p2p/endpoint.hpp"
#include "p2p/router.hpp"
#include "p2p/runtime.hpp"
#include "vesk_sync/blob_exchange.hpp"
#include "vesk_sync/inbox.hpp"
#include "vesk_sync/peer_book.hpp"

namespace vesk_sync {

inline constexpr std::string_view kDocAlpn = "vesk-doc/1";
inline constexpr std::string_view kJoinAlpn = "vesk-join/1";

struct NetworkOptions {
  // Its port is replaced by the one kept in the endpoint file, once one was chosen.
  p2p::EndpointConfig endpoint;
  std::chrono::milliseconds min_backoff{500};
  std::chrono::milliseconds max_backoff{30'000};
  // How often the peers file is looked at for peers due for a dial.
  std::chrono::milliseconds tick{250};
  // Per connection: received bytes the main thread has not taken yet; reading pauses beyond.
  std::size_t max_unread_bytes = 32u << 20;
  // Per connection: bytes queued and not yet written; a connection further behind is closed
  // (and syncs again from its heads when it comes back).
  std::size_t max_unsent_bytes = 256u << 20;
};

class Network {
 public:
  // Binds the endpoint (waiting for that) and starts accepting and dialling. `blobs` may be
  // null: blob requests are then answered with BlobNone.
  static std::variant<std::unique_ptr<Network>, std::string> start(
      NetworkOptions options, std::shared_ptr<PeerBook> book, std::shared_ptr<Inbox> inbox,
      std::shared_ptr<BlobExchange> blobs, std::shared_ptr<spdlog::logger> log);
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  p2p::EndpointAddr address() const;

  // Bytes of frames written to and read from all connections so far.
  struct Traffic {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
  };
  Traffic traffic() const;

  struct State;

 private:
  Network(std::unique_ptr<p2p::Runtime> runtime, std::shared_ptr<State> state, p2p::Router router);

  std::unique_ptr<p2p::Runtime> runtime_;
  std::shared_ptr<State> state_;
  std::optional<p2p::Router> router_;
};

}  // namespace vesk_sync
