// The endpoint, the protocol handlers, invitations both ways and the dialling of known peers.

#include "vesk_sync/network.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <random>

#include "network_state.hpp"

namespace vesk_sync {
namespace {

using State = Network::State;
using Clock = State::Clock;

// The largest Join: a secret and an address with a few dozen socket addresses.
constexpr std::uint32_t kMaxJoinBytes = 4096;

// Serves the document protocol: a connection whose key is not in the peer book is closed with
// kUntrusted, any other runs a session as the side that did not dial.
class DocumentHandler final : public p2p::ProtocolHandler {
 public:
  explicit DocumentHandler(std::weak_ptr<State> state) : state_(std::move(state)) {}

  p2p::Task<p2p::Result<void>> accept(p2p::Connection connection) override {
    // State is held weakly so handlers do not keep it alive; once it is gone the connection is
    // returned untouched.
    std::shared_ptr<State> st = state_.lock();
    if (!st) co_return p2p::Result<void>();
    // trusted rereads the peers file when it changed on disk, so a peer removed there is refused
    // on its next connection.
    if (!st->book->trusted(connection.remote_id())) {
      st->log->warn("replication: refused a connection from key {}: it is not in {}",
                    connection.remote_id().to_hex(), st->book->peers_path().string());
      connection.close(kUntrusted, "not a trusted peer");
      co_return p2p::Result<void>();
    }
    // false tells run_session this side did not dial, which decides which of two crossed
    // connections stays.
    co_await run_session(std::move(st), std::move(connection), false);
    co_return p2p::Result<void>();
  }

 private:
  std::weak_ptr<State> state_;
};

// The inviter's side: a Join with an open invitation's secret makes its key a trusted peer.
class JoinHandler final : public p2p::ProtocolHandler {
 public:
  explicit JoinHandler(std::weak_ptr<State> state) : state_(std::move(state)) {}

  p2p::Task<p2p::Result<void>> accept(p2p::Connection connection) override {
    std::shared_ptr<State> st = state_.lock();
    if (!st) co_return p2p::Result<void>();
    const p2p::EndpointId key = connection.remote_id();
    auto refuse = [&](const std::string& why) {
      st->log->warn("replication: refused the invitation of key {}: {}", key.to_hex(), why);
      connection.close(kRefused, why);
    };
    // A key already trusted may ask even when no invitation is open, so a joiner whose Welcome was
    // lost can ask again.
    if (!st->book->has_invitations() && !st->book->trusted(key)) {
      refuse("no invitation is open");
      co_return p2p::Result<void>();
    }
    auto stream = co_await connection.accept_uni();
    if (!stream) co_return p2p::Result<void>();
    // A frame that is empty or over kMaxJoinBytes, or a stream that ends first, is refused with
    // read.error.
    FrameRead read = co_await read_frame(*stream, kMaxJoinBytes);
    if (!read.body) {
      refuse(read.error);
      co_return p2p::Result<void>();
    }
    std::string error;
    std::optional<wire::Message> message = wire::decode(*read.body, error);
    auto* join = message ? std::get_if<wire::Join>(&*message) : nullptr;
    if (!join) {
      // A message that decoded but is not a Join is told apart from one that did not decode, whose
      // error is passed on.
      refuse(message ? "it sent no invitation" : error);
      co_return p2p::Result<void>();
    }
    p2p::Result<p2p::EndpointAddr> addr = p2p::EndpointAddr::from_json(join->address_json);
    // The address must carry the key the connection was made with, so a joiner cannot have some
    // other key trusted.
    if (!addr || addr->id != key) {
      refuse("its address is not its own");
      co_return p2p::Result<void>();
    }
    // Asking again after a lost Welcome finds the peer trusted already.
    if (!st->book->trusted(key)) {
      // The secret is struck off before the key is written, so a second Join with the same secret
      // finds it used.
      if (!st->book->use_invitation(join->secret)) {
        refuse("the invitation is unknown or used");
        co_return p2p::Result<void>();
      }
      std::string add_error;
      if (!st->book->add_peer(PeerEntry{*addr, std::nullopt}, add_error)) {
        refuse("its key could not be kept: " + add_error);
        co_return p2p::Result<void>();
      }
      st->log->info("replication: {} joined with an invitation", peer_name(key));
    }
    auto out = co_await connection.open_uni();
    if (!out) co_return p2p::Result<void>();
    // Welcome carries nothing; the joiner checks only its type.
    const wire::Bytes welcome = wire::encode(wire::Welcome{});
    p2p::Result<void> written = co_await out->write_all(welcome);
    if (written) (void)out->finish();
    // Dropping the handles still delivers what was written.
    co_return p2p::Result<void>();
  }

 private:
  std::weak_ptr<State> state_;
};

// The joiner's side: presents the invitation once; true when the inviter took it.
p2p::Task<bool> present_invitation(std::shared_ptr<State> st, PeerEntry entry, std::string& why) {
  const std::string alpn(kJoinAlpn);
  auto connection = co_await st->endpoint->connect(entry.addr, alpn);
  if (!connection) {
    why = connection.error().display();
    co_return false;
  }
  auto out = co_await connection->open_uni();
  if (!out) {
    why = out.error().display();
    co_return false;
  }
  // The Join carries the secret kept in the peers file and this endpoint's own address, which the
  // inviter checks against the connection's key.
  const wire::Bytes join = wire::encode(wire::Join{*entry.invite, st->endpoint->addr().to_json()});
  p2p::Result<void> written = co_await out->write_all(join);
  if (!written) {
    why = "the connection ended";
    co_return false;
  }
  (void)out->finish();
  // An inviter that refuses closes the connection, so no answering stream arrives and the error
  // says why.
  auto in = co_await connection->accept_uni();
  if (!in) {
    why = "it refused the invitation (" + in.error().display() + ")";
    co_return false;
  }
  FrameRead read = co_await read_frame(*in, kMaxJoinBytes);
  std::string error;
  std::optional<wire::Message> answer =
      read.body ? wire::decode(*read.body, error) : std::optional<wire::Message>();
  if (!answer || !std::holds_alternative<wire::Welcome>(*answer)) {
    why = "it refused the invitation";
    co_return false;
  }
  // Clears the pending secret from the peers file, so later dials go straight to the document
  // protocol.
  st->book->invitation_accepted(entry.addr.id);
  st->log->info("replication: {} accepted the invitation", peer_name(entry.addr.id));
  co_return true;
}

// Records a failed dial under the state mutex and schedules the next attempt with doubling
// backoff, unless a connection with the peer already exists.
void dial_failed(State& st, const p2p::EndpointId& key, const std::string& why) {
  std::lock_guard lock(st.mutex);
  State::Dial& dial = st.dials[key];
  dial.dialing = false;
  // The peer dialled us meanwhile and this dial lost to that connection: nothing failed.
  if (dial.live > 0) return;
  // With min_backoff 500 ms and max_backoff 8 s, failures in a row wait 500 ms, 1 s, 2 s, 4 s, 8
  // s, 8 s and so on, each plus jitter.
  dial.backoff = dial.backoff.count() == 0 ? st.options.min_backoff
                                           : std::min(dial.backoff * 2, st.options.max_backoff);
  // Up to a fifth more, so that peers that lost each other at once do not dial in step.
  const auto extra = std::chrono::milliseconds(
      std::uniform_int_distribution<long>(0, dial.backoff.count() / 5)(st.jitter));
  dial.next = Clock::now() + dial.backoff + extra;
  // Only the first failure in a row is logged at info; dial_peer clears told on a successful
  // connect, so the next outage is reported again.
  if (!dial.told) {
    st.log->info("replication: cannot reach {}: {}; trying again", peer_name(key), why);
    dial.told = true;
  } else {
    st.log->debug("replication: cannot reach {}: {}", peer_name(key), why);
  }
}

// Presents a pending invitation first, when the entry holds one, then connects with the document
// protocol; each failure goes through dial_failed and so gets a backoff.
p2p::Task<void> dial_peer(std::shared_ptr<State> st, PeerEntry entry) {
  std::string why;
  if (entry.invite) {
    const bool accepted = co_await present_invitation(st, entry, why);
    if (!accepted) {
      dial_failed(*st, entry.addr.id, why);
      co_return;
    }
  }
  const std::string alpn(kDocAlpn);
  auto connection = co_await st->endpoint->connect(entry.addr, alpn);
  if (!connection) {
    dial_failed(*st, entry.addr.id, connection.error().display());
    co_return;
  }
  {
    std::lock_guard lock(st->mutex);
    State::Dial& dial = st->dials[entry.addr.id];
    // told is cleared so that losing this peer later is logged at info again.
    dial.dialing = false;
    dial.told = false;
  }
  co_await run_session(st, std::move(*connection), true);
}

// Each tick rereads the peers, marks those due as dialing, spawns a detached dial_peer for each,
// ticks the blob exchange and sleeps; it ends once State is gone.
p2p::Task<void> dial_loop(std::weak_ptr<State> weak) {
  for (;;) {
    std::shared_ptr<State> st = weak.lock();
    if (!st) co_return;
    std::vector<PeerEntry> due;
    const p2p::EndpointId self = st->endpoint->id();
    std::vector<PeerEntry> peers = st->book->peers();
    if (st->blobs) st->blobs->set_peers_expected(!peers.empty());
    {
      std::lock_guard lock(st->mutex);
      const Clock::time_point now = Clock::now();
      for (PeerEntry& entry : peers) {
        // The peers file may list this endpoint's own key, which is never dialled.
        if (entry.addr.id == self) continue;
        State::Dial& dial = st->dials[entry.addr.id];
        // A peer is skipped while connected, while a dial is in flight or while in backoff; a new
        // peer's next is the clock's epoch, so it is due at once.
        if (dial.live > 0 || dial.dialing || now < dial.next) continue;
        // Marked under the lock so the next tick cannot spawn a second dial before this one ends.
        dial.dialing = true;
        due.push_back(std::move(entry));
      }
    }
    auto ex = co_await asio::this_coro::executor;
    for (PeerEntry& entry : due)
      asio::co_spawn(ex, dial_peer(st, std::move(entry)), asio::detached);
    if (st->blobs) st->blobs->tick();
    const std::chrono::milliseconds tick = st->options.tick;
    // The strong pointer is dropped before sleeping so State can be destroyed meanwhile; the lock
    // at the top then fails and the loop ends.
    st.reset();
    co_await sleep_for(tick);
  }
}

// Tries the port kept from the last run first, so peers holding the old address can still reach
// this copy; otherwise port 0 lets the system pick one.
p2p::Task<p2p::Result<p2p::Endpoint>> bind(p2p::EndpointConfig config, std::uint16_t kept_port,
                                           std::shared_ptr<spdlog::logger> log) {
  if (kept_port != 0) {
    p2p::EndpointConfig kept = config;
    kept.bind_addr.port(kept_port);
    auto endpoint = co_await p2p::Endpoint::bind(kept);
    if (endpoint) co_return std::move(*endpoint);
    log->warn(
        "replication: cannot listen on UDP port {} again ({}); peers reach this copy only once "
        "it has reached them",
        kept_port, endpoint.error().display());
  }
  config.bind_addr.port(0);
  co_return co_await p2p::Endpoint::bind(config);
}

}  // namespace

// Reads or creates the endpoint key and kept port, starts a runtime with 2 threads, binds the
// endpoint synchronously, keeps a changed port, fills State, registers both protocol handlers and
// starts the dial loop; each failure returns its text instead.
std::variant<std::unique_ptr<Network>, std::string> Network::start(
    NetworkOptions options, std::shared_ptr<PeerBook> book, std::shared_ptr<Inbox> inbox,
    std::shared_ptr<BlobExchange> blobs, std::shared_ptr<spdlog::logger> log) {
  std::string error;
  std::optional<EndpointSettings> settings = book->endpoint_settings(error);
  if (!settings) return error;
  auto runtime = p2p::Runtime::start(2);
  if (!runtime) return runtime.error().display();
  p2p::EndpointConfig config = options.endpoint;
  config.secret_key_pem = settings->key_pem;
  p2p::Result<p2p::Endpoint> bound = (*runtime)->block_on(bind(config, settings->port, log));
  if (!bound) return "cannot bind the replication endpoint: " + bound.error().display();
  p2p::Endpoint endpoint = std::move(*bound);

  // The port of the first socket address, or 0 when there is none; saving it lets the next start
  // bind the same port.
  const std::uint16_t port = endpoint.addr().addrs.empty() ? 0 : endpoint.addr().addrs[0].port();
  if (port != settings->port && !book->save_port(port, error)) {
    log->warn("replication: cannot keep the port: {}", error);
  }

  auto state = std::make_shared<State>();
  state->options = std::move(options);
  state->book = std::move(book);
  state->inbox = std::move(inbox);
  state->blobs = std::move(blobs);
  state->log = std::move(log);
  state->endpoint = endpoint;
  // Each handler receives a weak pointer to State converted from this shared one.
  auto router = p2p::Router::builder(endpoint)
                    .accept(std::string(kDocAlpn), std::make_shared<DocumentHandler>(state))
                    .accept(std::string(kJoinAlpn), std::make_shared<JoinHandler>(state))
                    .spawn();
  if (!router) return router.error().display();
  (*runtime)->spawn(dial_loop(state));
  return std::unique_ptr<Network>(
      new Network(std::move(*runtime), std::move(state), std::move(*router)));
}

Network::Network(std::unique_ptr<p2p::Runtime> runtime, std::shared_ptr<State> state,
                 p2p::Router router)
    : runtime_(std::move(runtime)), state_(std::move(state)), router_(std::move(router)) {}

Network::~Network() {
  // No task runs while the rest goes.
  runtime_.reset();
  router_.reset();
  state_.reset();
}

// The two counters are loaded one after the other, so the pair need not come from one instant.
Network::Traffic Network::traffic() const {
  return {state_->bytes_sent.load(), state_->bytes_received.load()};
}

p2p::EndpointAddr Network::address() const {
  return state_->endpoint->addr();
}

}  // namespace vesk_sync
