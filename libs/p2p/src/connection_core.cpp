/*
 * Drives one QUIC connection through ngtcp2 and GnuTLS. A core is built by make_client or
 * make_server, registers its connection ids with the endpoint and is fed datagrams through
 * on_packet, while ngtcp2 callbacks report handshake progress, connection ids and stream events.
 * flush packs queued stream data into packets and sends them, and arm_timer then schedules
 * on_timer for the next ngtcp2 expiry. established hands the connection to the dial group or to
 * the acceptor's handler. fail, close_with and close_app end it and complete the pending waiters
 * with the error. Once the last handle is gone, handles_dropped finishes every send stream and
 * closes when all is acknowledged or the idle timeout passes.
 */
#include "connection_core.hpp"

#include "access.hpp"
#include "clock.hpp"
#include "connection_util.hpp"
#include "endpoint_core.hpp"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <asio/bind_executor.hpp>

#include <algorithm>
#include <cstring>

namespace p2p::detail {
namespace {

// Unidirectional streams the peer may open at once, advertised as initial_max_streams_uni.
constexpr std::uint64_t max_streams_uni = 16;
// Blocks of one stream handed to ngtcp2 in a single writev call.
constexpr std::size_t max_vecs = 16;
// The first probe timeout before any RTT sample; the default of 333 ms makes every loopback
// handshake wait on pacing.
constexpr ngtcp2_duration initial_rtt = 10 * NGTCP2_MILLISECONDS;
// An expiry this close to now (50 µs) is served by a post rather than by the steady timer.
constexpr std::uint64_t immediate_slack = 50 * NGTCP2_MICROSECONDS;

// Lets the ngtcp2 crypto helpers reach the ngtcp2_conn from the TLS session. The constructor sets
// user_data to this core's TlsPeer base.
ngtcp2_conn* conn_of_ref(ngtcp2_crypto_conn_ref* ref) {
  return static_cast<TlsPeer*>(ref->user_data)->quic();
}

// Only the first datalen bytes take part, so ids of different lengths give different keys.
std::string cid_key(const ngtcp2_cid& cid) {
  return std::string(reinterpret_cast<const char*>(cid.data), cid.datalen);
}

ngtcp2_cid random_cid(std::size_t len) {
  ngtcp2_cid cid{};
  cid.datalen = len;
  gnutls_rnd(GNUTLS_RND_NONCE, cid.data, len);
  return cid;
}

// ngtcp2 counts in nanoseconds. For example, 10 000 ms becomes 10 000 × NGTCP2_MILLISECONDS.
ngtcp2_duration to_ngtcp2(std::chrono::milliseconds d) {
  return static_cast<ngtcp2_duration>(d.count()) * NGTCP2_MILLISECONDS;
}

// Points into `a` without copying, so `a` must outlive every use of the result. The const_cast is
// there only because ngtcp2_addr holds a non-const pointer.
ngtcp2_addr addr_of(const TransportAddr& a) {
  return ngtcp2_addr{
      const_cast<ngtcp2_sockaddr*>(reinterpret_cast<const ngtcp2_sockaddr*>(a.data())),
      static_cast<ngtcp2_socklen>(a.size())};
}

// Worse errors of a dial win: they tell the caller more than "timed out".
int error_rank(ErrorKind k) {
  // For example, if one address of a dial times out (1) and another has its certificate refused
  // (5), the dial reports the authentication error.
  switch (k) {
    case ErrorKind::authentication:
      return 5;
    case ErrorKind::protocol_refused:
      return 4;
    case ErrorKind::tls:
      return 3;
    case ErrorKind::connection_lost:
      return 2;
    case ErrorKind::timed_out:
      return 1;
    default:
      return 0;
  }
}

// `from_peer` changes only the wording. The error kind depends on the alert code alone.
Error from_tls_alert(std::uint8_t alert, bool from_peer) {
  std::string who = from_peer ? "peer" : "local";
  switch (alert) {
    // no_application_protocol: the acceptor has no handler for the requested ALPN.
    case 120:
      return Error{ErrorKind::protocol_refused, "peer accepts no connection for this ALPN"};
    case 42:
    case 43:
    case 46:
    case 48:
    case 116:
      return Error{ErrorKind::authentication,
                   who + " refused the certificate (TLS alert " + std::to_string(alert) + ")"};
    default:
      return Error{ErrorKind::tls, who + " TLS alert " + std::to_string(alert)};
  }
}

}  // namespace

// Does nothing once the dial's completion has been used. It keeps the highest-ranked error and
// completes with it when the last attempt fails. For example, with pending 2: timed_out sets best
// and makes pending 1, then tls outranks it and pending 0 completes with tls.
void DialGroup::failed(const Error& error) {
  if (!done) return;
  if (!best_error || error_rank(error.kind) > error_rank(best_error->kind)) best_error = error;
  if (--pending == 0) done.complete(*best_error);
}

ConnectionHold::~ConnectionHold() {
  // The last handle may drop on any thread, so the work is posted to the endpoint. The lambda
  // holds `core`, which keeps the core alive until the work runs.
  endpoint->post([c = core] { c->handles_dropped(); });
}

ConnectionCore::ConnectionCore(Private, EndpointCore& ep, const TransportAddr& remote)
    : ep_(ep), remote_(remote) {
  // The Private tag confines construction to make_client and make_server, so every core is owned
  // by a shared_ptr before init_* calls shared_from_this.
  conn_ref_.get_conn = conn_of_ref;
  conn_ref_.user_data = static_cast<TlsPeer*>(this);
}

ConnectionCore::~ConnectionCore() = default;

Result<std::shared_ptr<ConnectionCore>> ConnectionCore::make_client(
    EndpointCore& ep, const TransportAddr& remote, const EndpointId& expected,
    const std::string& alpn, std::shared_ptr<DialGroup> group) {
  auto c = std::make_shared<ConnectionCore>(Private{}, ep, remote);
  c->group_ = std::move(group);
  // Initialisation is kept out of the constructor because register_cid needs shared_from_this,
  // which works only once `c` is owned.
  auto r = c->init_client(expected, alpn);
  if (!r) return r.error();
  return c;
}

Result<std::shared_ptr<ConnectionCore>> ConnectionCore::make_server(EndpointCore& ep,
                                                                    const TransportAddr& remote,
                                                                    const ngtcp2_pkt_hd& hd) {
  auto c = std::make_shared<ConnectionCore>(Private{}, ep, remote);
  auto r = c->init_server(hd);
  if (!r) return r.error();
  return c;
}

// Client and server differ only in the initial-packet hooks. The crypto hooks come from ngtcp2's
// crypto helpers and the rest are members of this class.
ngtcp2_callbacks ConnectionCore::callbacks(bool client) {
  ngtcp2_callbacks cb{};
  if (client) {
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
  } else {
    cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  }
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = on_rand;
  cb.get_new_connection_id = on_new_cid;
  cb.remove_connection_id = on_remove_cid;
  cb.handshake_completed = on_handshake_completed;
  cb.handshake_confirmed = on_handshake_confirmed;
  cb.recv_stream_data = on_recv_stream_data;
  cb.stream_open = on_stream_open;
  cb.acked_stream_data_offset = on_acked;
  cb.stream_close = on_stream_close;
  cb.stream_reset = on_stream_reset;
  cb.stream_stop_sending = on_stream_stop_sending;
  cb.extend_max_local_streams_uni = on_extend_max_uni;
  return cb;
}

void ConnectionCore::fill_settings(ngtcp2_settings& s, ngtcp2_transport_params& p) const {
  ngtcp2_settings_default(&s);
  s.initial_ts = now_ns();
  s.initial_rtt = initial_rtt;
  s.handshake_timeout = to_ngtcp2(ep_.config().handshake_timeout);
  s.max_tx_udp_payload_size = max_udp_payload;
  // Without path MTU discovery every packet stays at most max_udp_payload bytes, the size of the
  // flush buffers.
  s.no_pmtud = 1;
  // Credit is given back as the application reads, and the windows never grow: a reader that
  // stops reading stops its sender instead of growing our buffers.
  const EndpointConfig& config = ep_.config();
  s.max_window = config.connection_receive_window;
  s.max_stream_window = config.stream_receive_window;
  // Transport parameters tell the peer its initial credit. It equals the maximum window, so with
  // the defaults it is 4 MiB per stream and 8 MiB per connection.
  ngtcp2_transport_params_default(&p);
  p.initial_max_streams_uni = max_streams_uni;
  p.initial_max_stream_data_uni = config.stream_receive_window;
  p.initial_max_data = config.connection_receive_window;
  p.max_idle_timeout = to_ngtcp2(ep_.config().idle_timeout);
}

Result<void> ConnectionCore::init_client(const EndpointId& expected, const std::string& alpn) {
  client_ = true;
  expected_id_ = expected;
  alpn_ = alpn;
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  fill_settings(settings, params);
  // The client's first destination id is 18 random bytes. The server replaces it with its own
  // scid, which init_server registers.
  ngtcp2_cid dcid = random_cid(18);
  ngtcp2_cid scid = random_cid(cid_length);
  ngtcp2_path path{addr_of(ep_.local()), addr_of(remote_), nullptr};
  auto cb = callbacks(true);
  ngtcp2_conn* raw = nullptr;
  // `this` becomes ngtcp2's user_data, which the static callbacks turn back into the core through
  // self_of.
  int rv = ngtcp2_conn_client_new(&raw, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &cb, &settings,
                                  &params, nullptr, this);
  // On failure conn_ stays empty.
  if (rv != 0) return lost(std::string("cannot create connection: ") + ngtcp2_strerror(rv));
  conn_.reset(raw);
  auto tls = make_client_session(ep_.identity(), &conn_ref_, alpn);
  if (!tls) return tls.error();
  tls_ = std::move(tls.value());
  ngtcp2_conn_set_tls_native_handle(raw, tls_.get());
  // Keep-alives are sent at a third of the idle timeout: 10 000 ms gives 3 333 ms.
  ngtcp2_conn_set_keep_alive_timeout(raw, to_ngtcp2(ep_.config().idle_timeout) / 3);
  timer_.emplace(ep_.runtime_executor());
  // From here on the endpoint routes packets carrying `scid` to this core.
  register_cid(scid);
  return {};
}

Result<void> ConnectionCore::init_server(const ngtcp2_pkt_hd& hd) {
  client_ = false;
  const Acceptor* acceptor = ep_.acceptor();
  // Without an acceptor (no Router spawned) no server connection is created.
  if (acceptor == nullptr) return Error{ErrorKind::closed, "not accepting connections"};
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  fill_settings(settings, params);
  ngtcp2_cid scid = random_cid(cid_length);
  // Echoes the id the client chose so that the client can check that the right server answered.
  params.original_dcid = hd.dcid;
  params.stateless_reset_token_present = 1;
  const auto& secret = ep_.reset_secret();
  // The reset token is derived from the endpoint's reset secret and `scid`.
  if (ngtcp2_crypto_generate_stateless_reset_token(params.stateless_reset_token, secret.data(),
                                                   secret.size(), &scid) != 0) {
    return Error{ErrorKind::tls, "cannot make stateless reset token"};
  }
  ngtcp2_path path{addr_of(ep_.local()), addr_of(remote_), nullptr};
  auto cb = callbacks(false);
  ngtcp2_conn* raw = nullptr;
  // The client's source id becomes our destination, and the version is the one the client's packet
  // carries.
  int rv = ngtcp2_conn_server_new(&raw, &hd.scid, &scid, &path, hd.version, &cb, &settings, &params,
                                  nullptr, this);
  if (rv != 0) return lost(std::string("cannot create connection: ") + ngtcp2_strerror(rv));
  conn_.reset(raw);
  // Every ALPN the acceptor serves is offered, and the choice is checked later in take_gate_slot.
  auto tls = make_server_session(ep_.identity(), &conn_ref_, acceptor->alpns);
  if (!tls) return tls.error();
  tls_ = std::move(tls.value());
  ngtcp2_conn_set_tls_native_handle(raw, tls_.get());
  ngtcp2_conn_set_keep_alive_timeout(raw, to_ngtcp2(ep_.config().idle_timeout) / 3);
  timer_.emplace(ep_.runtime_executor());
  // Both ids are registered: the client keeps using its chosen dcid until it learns `scid`.
  register_cid(hd.dcid);
  register_cid(scid);
  return {};
}

void ConnectionCore::register_cid(const ngtcp2_cid& cid) {
  // cids_ mirrors the keys given to the endpoint, and on_remove_cid erases a key from both.
  auto key = cid_key(cid);
  cids_.push_back(key);
  ep_.add_cid(key, shared_from_this());
}

bool ConnectionCore::accept_peer_key(const std::optional<EndpointId>& key) {
  // Any refusal is stored in auth_error_ so that error_from_read reports it when ngtcp2 fails the
  // read. peer_id_ is set only on success.
  if (!key) {
    auth_error_ = Error{ErrorKind::authentication, "peer presented no Ed25519 key"};
    return false;
  }
  // A dialler accepts only the exact id it dialled. An acceptor instead checks the protocol's
  // limits.
  if (client_ && *key != *expected_id_) {
    auth_error_ = Error{
        ErrorKind::authentication,
        "peer key " + key->to_hex() + " is not the dialled endpoint id " + expected_id_->to_hex()};
    return false;
  }
  if (!client_ && !take_gate_slot(*key)) return false;
  peer_id_ = key;
  return true;
}

bool ConnectionCore::take_gate_slot(const EndpointId& key) {
  // The dialler has proven its key and the protocol is chosen: both are known only now.
  const std::string alpn = selected_alpn(tls_.get());
  std::shared_ptr<ProtocolGate> gate;
  if (const Acceptor* acceptor = ep_.acceptor()) {
    if (auto it = acceptor->gates.find(alpn); it != acceptor->gates.end()) gate = it->second;
  }
  if (!gate) {
    auth_error_ = Error{ErrorKind::protocol_refused, "not accepting connections for " + alpn};
    return false;
  }
  const AcceptLimits& limits = gate->limits;
  // With no filter set, any key passes this check.
  if (limits.peers && !limits.peers->admits(key)) {
    auth_error_ = Error{ErrorKind::authentication,
                        "peer key " + key.to_hex() + " is not admitted under " + alpn};
    return false;
  }
  if (gate->open >= limits.max_connections) {
    auth_error_ =
        Error{ErrorKind::authentication,
              "already " + std::to_string(limits.max_connections) + " connections under " + alpn};
    return false;
  }
  if (gate->open_from(key) >= limits.max_connections_per_peer) {
    auth_error_ = Error{ErrorKind::authentication,
                        "already " + std::to_string(limits.max_connections_per_peer) +
                            " connections from " + key.to_hex() + " under " + alpn};
    return false;
  }
  // The slot is held while gate_slot_ holds it. fail and release_io reset it.
  gate_slot_.emplace(std::move(gate), key);
  return true;
}

void ConnectionCore::count_handshake() {
  // The flag makes sure handshake_ended is reported once for each handshake_started, whether the
  // handshake ends by establishment or by failure.
  counted_handshake_ = true;
  ep_.handshake_started();
}

void ConnectionCore::handshake_over() {
  if (!counted_handshake_) return;
  counted_handshake_ = false;
  ep_.handshake_ended();
}

// ---- input ----

void ConnectionCore::on_packet(const std::uint8_t* data, std::size_t size,
                               const TransportAddr& from) {
  if (dead()) return;
  // Keeps the core alive through callbacks and through fail, whose ep_.forget may drop the
  // endpoint's references.
  auto self = shared_from_this();
  ngtcp2_path path{addr_of(ep_.local()), addr_of(from), nullptr};
  ngtcp2_pkt_info pi{};
  int rv = ngtcp2_conn_read_pkt(conn_.get(), &path, &pi, data, size, now_ns());
  if (rv != 0) {
    // The peer has already closed, so no close of our own is sent and the peer's reason is
    // reported.
    if (rv == NGTCP2_ERR_DRAINING) {
      fail(peer_close_error());
    } else if (rv == NGTCP2_ERR_DROP_CONN) {
      fail(lost("connection dropped"));
    } else {
      // Any other read error sends our own CONNECTION_CLOSE, carrying the TLS alert when there is
      // one.
      close_with(error_from_read(rv));
    }
    return;
  }
  // Replies are not written here: the endpoint runs flush later.
  ep_.flush_later(self);
}

Error ConnectionCore::error_from_read(int rv) {
  // A refusal recorded during the handshake is more useful than ngtcp2's generic crypto error, so
  // it comes first.
  if (auth_error_) return *auth_error_;
  if (callback_error_) return *callback_error_;
  if (rv == NGTCP2_ERR_CRYPTO) {
    std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_.get());
    if (alert != 0) return from_tls_alert(alert, false);
    return Error{ErrorKind::tls, "handshake failed"};
  }
  return lost(ngtcp2_strerror(rv));
}

Error ConnectionCore::peer_close_error() const {
  ngtcp2_connection_close_error ccerr{};
  ngtcp2_conn_get_connection_close_error(conn_.get(), &ccerr);
  std::string reason(reinterpret_cast<const char*>(ccerr.reason), ccerr.reasonlen);
  switch (ccerr.type) {
    // For example, code 7 with reason "bye" gives "closed by peer with code 7 (bye)".
    case NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION: {
      std::string text = "closed by peer with code " + std::to_string(ccerr.error_code);
      if (!reason.empty()) text += " (" + reason + ")";
      return lost(text);
    }
    case NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_TRANSPORT_IDLE_CLOSE:
      return Error{ErrorKind::timed_out, "idle timeout"};
    default:
      break;
  }
  // Transport codes 0x100 to 0x1ff carry a TLS alert in their low byte. For example, 0x178 gives
  // alert 120 and so protocol_refused.
  if ((ccerr.error_code & ~std::uint64_t{0xff}) == NGTCP2_CRYPTO_ERROR) {
    return from_tls_alert(static_cast<std::uint8_t>(ccerr.error_code & 0xff), true);
  }
  if (ccerr.error_code == NGTCP2_NO_ERROR) return lost("closed by peer");
  return lost("closed by peer with transport error " + std::to_string(ccerr.error_code));
}

// ---- output ----

void ConnectionCore::flush() {
  if (dead()) return;
  auto self = shared_from_this();
  // While the socket cannot take more packets, the whole pass is retried later.
  if (ep_.send_blocked()) {
    ep_.flush_later(self);
    return;
  }
  std::array<std::uint8_t, max_udp_payload> buf;
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  const std::uint64_t ts = now_ns();
  std::vector<std::int64_t> blocked;  // streams that cannot take data in this pass
  // Inboxes are drained first so the selection below sees everything queued on each stream.
  for (auto& [id, st] : sends_) drain_inbox(st);

  // Each round picks the first stream with unsent bytes or an unsent FIN that has not been blocked
  // in this pass. With none, sid stays -1 and ngtcp2 writes only its own frames (acks,
  // retransmissions, control).
  for (;;) {
    std::int64_t sid = -1;
    SendState* st = nullptr;
    for (auto& [id, s] : sends_) {
      if (s.error || s.closed || s.fin_sent) continue;
      if (s.sent == s.queued && !s.fin_requested) continue;
      if (std::find(blocked.begin(), blocked.end(), id) != blocked.end()) continue;
      sid = id;
      st = &s;
      break;
    }

    std::array<ngtcp2_vec, max_vecs> vecs{};
    std::size_t nvec = 0;
    std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
    bool all_data = true;
    if (st != nullptr) {
      // MORE makes ngtcp2 return NGTCP2_ERR_WRITE_MORE while the packet has room, so the next
      // round can add another stream's data to the same packet.
      flags |= NGTCP2_WRITE_STREAM_FLAG_MORE;
      // Blocks are consecutive; find the one holding `sent` (the first ones are mostly sent).
      auto it = std::lower_bound(
          st->blocks.begin(), st->blocks.end(), st->sent,
          [](const Block& b, std::uint64_t off) { return b.offset + b.data.size() <= off; });
      for (; it != st->blocks.end() && nvec < max_vecs; ++it) {
        // For example, a block at offset 1000 of 500 bytes with sent 1200 skips 200 and hands over
        // 300 bytes.
        std::uint64_t skip = st->sent > it->offset ? st->sent - it->offset : 0;
        vecs[nvec].base = const_cast<std::uint8_t*>(it->data.data() + skip);
        vecs[nvec].len = it->data.size() - skip;
        ++nvec;
      }
      // When more than max_vecs blocks remain unsent, FIN waits for a later round.
      all_data = (it == st->blocks.end());
      if (st->fin_requested && all_data) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
    }

    ngtcp2_ssize ndatalen = -1;
    ngtcp2_ssize n =
        ngtcp2_conn_writev_stream(conn_.get(), &ps.path, &pi, buf.data(), buf.size(), &ndatalen,
                                  flags, sid, nvec ? vecs.data() : nullptr, nvec, ts);
    // ndatalen counts the stream bytes taken even when the packet is not finished.
    if (st != nullptr && ndatalen >= 0) {
      st->sent += static_cast<std::uint64_t>(ndatalen);
      if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && st->sent == st->queued) st->fin_sent = true;
    }
    if (n < 0) {
      if (n == NGTCP2_ERR_WRITE_MORE) continue;
      // A stream that cannot take data is skipped for the rest of this pass so the loop does not
      // spin on it.
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
          n == NGTCP2_ERR_STREAM_NOT_FOUND) {
        blocked.push_back(sid);
        continue;
      }
      close_with(lost(ngtcp2_strerror(static_cast<int>(n))));
      return;
    }
    if (n == 0) break;
    // When the socket refuses the packet, flushing resumes later.
    if (!ep_.send_packet(buf.data(), static_cast<std::size_t>(n), remote_)) {
      ep_.flush_later(self);
      break;
    }
  }
  // Records the send time that ngtcp2's pacing uses.
  ngtcp2_conn_update_pkt_tx_time(conn_.get(), ts);
  // Acknowledgements are processed in reads that lead to a flush, so an abandoned connection is
  // checked for completion here.
  maybe_close_drained();
  arm_timer();
}

void ConnectionCore::close_with(Error error) {
  if (dead()) return;
  auto self = shared_from_this();
  // Once a close is under way no second CONNECTION_CLOSE is written. Local waiters still get
  // `error`.
  if (!ngtcp2_conn_is_in_closing_period(conn_.get()) &&
      !ngtcp2_conn_is_in_draining_period(conn_.get())) {
    ngtcp2_connection_close_error ccerr{};
    std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_.get());
    // A local close uses application code 0, a pending TLS alert goes out as such, and anything
    // else is sent as an internal error.
    if (error.kind == ErrorKind::closed) {
      ngtcp2_connection_close_error_set_application_error(&ccerr, 0, nullptr, 0);
    } else if (alert != 0) {
      ngtcp2_connection_close_error_set_transport_error_tls_alert(&ccerr, alert, nullptr, 0);
    } else {
      ngtcp2_connection_close_error_set_transport_error(&ccerr, NGTCP2_INTERNAL_ERROR, nullptr, 0);
    }
    std::array<std::uint8_t, max_udp_payload> buf;
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    auto n = ngtcp2_conn_write_connection_close(conn_.get(), &ps.path, &pi, buf.data(), buf.size(),
                                                &ccerr, now_ns());
    if (n > 0) ep_.send_packet(buf.data(), static_cast<std::size_t>(n), remote_);
  }
  fail(std::move(error));
}

// `code` and `reason` go to the peer, while `local` is what local waiters see, as in "superseded
// by another path".
void ConnectionCore::close_app(std::uint64_t code, const std::string& reason, Error local) {
  if (dead()) return;
  auto self = shared_from_this();
  if (!ngtcp2_conn_is_in_closing_period(conn_.get()) &&
      !ngtcp2_conn_is_in_draining_period(conn_.get())) {
    ngtcp2_connection_close_error ccerr{};
    ngtcp2_connection_close_error_set_application_error(
        &ccerr, code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
    std::array<std::uint8_t, max_udp_payload> buf;
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    auto n = ngtcp2_conn_write_connection_close(conn_.get(), &ps.path, &pi, buf.data(), buf.size(),
                                                &ccerr, now_ns());
    if (n > 0) ep_.send_packet(buf.data(), static_cast<std::size_t>(n), remote_);
  }
  fail(std::move(local));
}

// ---- timers ----

void ConnectionCore::arm_timer() {
  if (dead() || !timer_) return;
  // drain_deadline_ also caps the wake-up, so an abandoned connection closes even when ngtcp2 has
  // no earlier expiry.
  std::uint64_t expiry = std::min(ngtcp2_conn_get_expiry(conn_.get()), drain_deadline_);
  // An earlier wake-up already armed stays; it re-arms for the later time when it fires.
  if (expiry >= armed_expiry_) return;
  // Pacing asks for wake-ups a few microseconds ahead; a post is far cheaper than reprogramming
  // the reactor's timer for each of them.
  if (expiry <= now_ns() + immediate_slack && !immediate_posted_) {
    immediate_posted_ = true;
    ep_.post([weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        self->immediate_posted_ = false;
        self->on_timer();
      }
    });
    return;
  }
  // The pending post already covers an immediate expiry.
  if (immediate_posted_ && expiry <= now_ns() + immediate_slack) return;
  // For example, with a timer armed for 100 ms, a new expiry of 150 ms returns above, and the 100
  // ms wake-up re-arms for 150 ms.
  armed_expiry_ = expiry;
  timer_->expires_at(from_ns(expiry));
  std::weak_ptr<ConnectionCore> weak = weak_from_this();
  // The handler runs on the endpoint's strand and holds only a weak reference. Destroying timer_
  // cancels the wait, and the handler then sees `ec` and returns.
  timer_->async_wait(asio::bind_executor(ep_.strand(), [weak](const asio::error_code& ec) {
    if (ec) return;
    if (auto self = weak.lock()) self->on_timer();
  }));
}

void ConnectionCore::on_timer() {
  // Cleared first so that arm_timer can set any later expiry.
  armed_expiry_ = UINT64_MAX;
  if (dead() || ep_.released()) return;
  auto self = shared_from_this();
  std::uint64_t now = now_ns();
  // Once the drain deadline passes, the connection closes with code 0 whether or not all data was
  // acknowledged.
  if (now >= drain_deadline_) {
    close_app(0, {}, Error{ErrorKind::closed, "connection closed"});
    return;
  }
  int rv = ngtcp2_conn_handle_expiry(conn_.get(), now);
  // An idle timeout ends the connection without a close packet.
  if (rv == NGTCP2_ERR_IDLE_CLOSE) {
    fail(Error{ErrorKind::timed_out, "idle timeout: nothing heard from the peer"});
    return;
  }
  if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
    fail(Error{ErrorKind::timed_out, "handshake timeout"});
    return;
  }
  if (rv != 0) {
    close_with(lost(ngtcp2_strerror(rv)));
    return;
  }
  // Sends whatever the expiry produced (retransmissions, keep-alives) and re-arms the timer.
  flush();
}

// ---- lifecycle ----

void ConnectionCore::established() {
  // Runs once, posted by the handshake callbacks rather than called inside ngtcp2's read.
  if (established_ || dead()) return;
  established_ = true;
  handshake_over();
  auto self = shared_from_this();
  // The hold keeps the endpoint and this core alive. Its destruction triggers handles_dropped.
  auto hold = std::make_shared<ConnectionHold>(ep_.shared_from_this(), self);
  hold->remote_id = *peer_id_;
  hold->alpn = selected_alpn(tls_.get());
  alpn_ = hold->alpn;
  if (client_) {
    // Moving group_ out means fail will not report this connection to the group again.
    auto group = std::move(group_);
    if (!group || !group->done) {
      // Another address of the same dial won first.
      close_app(0, "superseded", Error{ErrorKind::closed, "superseded by another path"});
      return;
    }
    // The first attempt to be confirmed completes the dial, and every other live attempt is
    // closed.
    group->done.complete(Access::connection(std::move(hold)));
    for (auto& weak : group->attempts) {
      auto other = weak.lock();
      if (other && other != self) {
        other->close_app(0, "superseded", Error{ErrorKind::closed, "superseded by another path"});
      }
    }
    return;
  }
  const Acceptor* acceptor = ep_.acceptor();
  if (acceptor == nullptr) {
    close_app(0, "not accepting", Error{ErrorKind::closed, "not accepting connections"});
    return;
  }
  auto handle = acceptor->handle;  // a copy: the router may go away while the handler runs
  handle(Access::connection(std::move(hold)));
}

void ConnectionCore::fail(Error error) {
  // Only the first error counts: later calls return at once.
  if (failure_) return;
  auto self = shared_from_this();
  failure_ = error;
  handshake_over();
  // Frees this connection's place under its protocol's limits.
  gate_slot_.reset();
  timer_.reset();
  armed_expiry_ = UINT64_MAX;
  for (auto& [id, st] : sends_) {
    fail_send(st, error);
    st.blocks.clear();
  }
  for (auto& [id, st] : recvs_) {
    {
      // Readers share RecvShared from other threads, hence the lock. A stream whose FIN arrived
      // keeps it and is not turned into an error.
      std::lock_guard lock(st.shared->mutex);
      if (!st.shared->error && !st.shared->fin) st.shared->error = error;
    }
    // Wakes readers waiting on this stream with the data or the error.
    deliver_reads(id, st);
  }
  for (auto& w : accept_waiters_) w.done.complete(error);
  accept_waiters_.clear();
  for (auto& w : open_waiters_) w.done.complete(error);
  open_waiters_.clear();
  if (auto group = std::move(group_)) group->failed(error);
  // The endpoint forgets this core last, after every waiter is completed.
  ep_.forget(*this);
}

void ConnectionCore::release_io() {
  auto self = shared_from_this();
  // Used when the runtime stops: the parked completions are destroyed rather than completed.
  failure_ = Error{ErrorKind::closed, "runtime stopped"};
  // The flag is cleared without telling the endpoint that the handshake ended.
  counted_handshake_ = false;
  gate_slot_.reset();
  timer_.reset();
  // Parked completions own suspended tasks; destroying them ends those tasks.
  auto sends = std::move(sends_);
  auto recvs = std::move(recvs_);
  auto accepts = std::move(accept_waiters_);
  auto opens = std::move(open_waiters_);
  auto group = std::move(group_);
  sends.clear();
  recvs.clear();
  accepts.clear();
  opens.clear();
  group.reset();
}

void ConnectionCore::handles_dropped() {
  // Recorded even when the connection is already dead.
  abandoned_ = true;
  if (dead()) return;
  for (auto& [id, st] : sends_) {
    drain_inbox(st);
    // Every stream without an error gets a FIN after the data already queued.
    if (!st.fin_requested && !st.error) st.fin_requested = true;
  }
  // With the default idle timeout the remaining data gets 10 s to be acknowledged before on_timer
  // closes the connection.
  drain_deadline_ = now_ns() + to_ngtcp2(ep_.config().idle_timeout);
  flush();
}

bool ConnectionCore::drained() const {
  // An empty sends_ counts as drained. Receive streams do not count.
  return std::all_of(sends_.begin(), sends_.end(), [](const auto& kv) {
    const SendState& st = kv.second;
    return st.error || st.closed || (st.fin_sent && st.acked == st.queued);
  });
}

void ConnectionCore::maybe_close_drained() {
  // Only abandoned connections close by themselves once their data is acknowledged.
  if (abandoned_ && !dead() && drained()) {
    close_app(0, {}, Error{ErrorKind::closed, "connection closed"});
  }
}

int ConnectionCore::on_extend_max_uni(ngtcp2_conn*, std::uint64_t, void* user) {
  auto* self = self_of(user);
  // Opening streams is not allowed inside a callback; do it on the next pass.
  if (!self->open_waiters_.empty()) {
    self->ep_.post([weak = self->weak_from_this()] {
      if (auto s = weak.lock()) {
        s->serve_open_waiters();
        s->flush();
      }
    });
  }
  return 0;
}

int ConnectionCore::on_handshake_completed(ngtcp2_conn*, void* user) {
  auto* self = self_of(user);
  // The dialler waits for confirmation: only then has the acceptor checked our key too.
  if (!self->client_) {
    // peer_id_ is set by accept_peer_key during the TLS exchange. Without it, the callback fails
    // and the read reports the authentication error.
    if (!self->peer_id_) {
      self->callback_error_ = Error{ErrorKind::authentication, "peer presented no key"};
      return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    self->ep_.post([weak = self->weak_from_this()] {
      if (auto s = weak.lock()) s->established();
    });
  }
  return 0;
}

int ConnectionCore::on_handshake_confirmed(ngtcp2_conn*, void* user) {
  auto* self = self_of(user);
  // The dialler waits for confirmation (see on_handshake_completed).
  if (self->client_) {
    self->ep_.post([weak = self->weak_from_this()] {
      if (auto s = weak.lock()) s->established();
    });
  }
  return 0;
}

int ConnectionCore::on_new_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t len,
                               void* user) {
  auto* self = self_of(user);
  *cid = random_cid(len);
  const auto& secret = self->ep_.reset_secret();
  // The token is derived from the endpoint's secret and the new id, as in init_server. The id is
  // registered so the endpoint routes packets that carry it.
  if (ngtcp2_crypto_generate_stateless_reset_token(token, secret.data(), secret.size(), cid) != 0) {
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  self->register_cid(*cid);
  return 0;
}

int ConnectionCore::on_remove_cid(ngtcp2_conn*, const ngtcp2_cid* cid, void* user) {
  auto* self = self_of(user);
  auto key = cid_key(*cid);
  // Removes the key from this core and from the endpoint's routing.
  std::erase(self->cids_, key);
  self->ep_.remove_cid(key);
  return 0;
}

void ConnectionCore::on_rand(std::uint8_t* dest, std::size_t len, const ngtcp2_rand_ctx*) {
  // Randomness for ngtcp2 uses the GNUTLS_RND_RANDOM level, while connection ids use
  // GNUTLS_RND_NONCE.
  gnutls_rnd(GNUTLS_RND_RANDOM, dest, len);
}

}  // namespace p2p::detail
