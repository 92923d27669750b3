// One connection's work: the writer of the document stream, its reader, and the blob streams.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <algorithm>

#include "network_state.hpp"
#include "p2p/queue.hpp"

namespace vesk_sync {
namespace {

// Caps how many frames, of any size, wait in one connection's outgoing queue; NetLink::send closes
// the connection when the queue is full.
constexpr std::size_t kQueuedFrames = 1u << 16;
// Blob sends under way at once on one connection; further requests are answered BlobNone.
constexpr int kMaxServing = 4;
// Room for the type and id in front of a blob's bytes.
constexpr std::size_t kBlobFrameOverhead = 64;

// Rounds down: 3,500,000 gives "3 MiB", and anything under 1,048,576 gives "0 MiB".
std::string megabytes(std::uint64_t n) {
  return std::to_string(n >> 20) + " MiB";
}

// The main thread's end of a connection; also used by the blob exchange from other threads.
class NetLink final : public PeerLink {
 public:
  NetLink(p2p::Sender<wire::SharedFrame> out, p2p::Connection connection, std::string peer,
          std::size_t max_unsent, std::shared_ptr<spdlog::logger> log)
      : out_(std::move(out)),
        connection_(std::move(connection)),
        peer_(std::move(peer)),
        max_unsent_(max_unsent),
        log_(std::move(log)) {}

  // Queues a frame for the writer under two limits, unsent bytes and the queue's frame count, and
  // closes the connection when either is passed; true means queued, not written. The count is
  // raised before try_send and given back on each path that does not queue. Example: with a 1 MiB
  // budget and 900 KiB unsent, a 200 KiB frame closes the link.
  bool send(wire::SharedFrame frame) override {
    if (closed_.load()) return false;
    const std::size_t size = frame->size();
    if (unsent_->load() + size > max_unsent_) {
      log_->warn("replication: closed the connection to {}: more than {} wait to be sent to it",
                 peer_, megabytes(max_unsent_));
      close("it reads too slowly");
      return false;
    }
    *unsent_ += size;
    switch (out_.try_send(std::move(frame))) {
      case p2p::SendStatus::accepted:
        return true;
      case p2p::SendStatus::full:
        *unsent_ -= size;
        log_->warn("replication: closed the connection to {}: its queue is full", peer_);
        close("it reads too slowly");
        return false;
      // The writer's end is gone, so the frame is dropped without a second close.
      case p2p::SendStatus::closed:
        *unsent_ -= size;
        return false;
    }
    return false;
  }

  // The flag is set first, so later sends return false without queueing.
  void close(std::string_view reason) override {
    closed_.store(true);
    connection_.close(kViolation, reason);
  }

  // Counts down as the writer takes frames; the writer holds only this, not the link, so that
  // its queue closes once the last link is dropped.
  const std::shared_ptr<std::atomic<std::size_t>>& unsent() const { return unsent_; }

 private:
  p2p::Sender<wire::SharedFrame> out_;
  p2p::Connection connection_;
  std::string peer_;
  std::size_t max_unsent_;
  std::shared_ptr<spdlog::logger> log_;
  std::atomic<bool> closed_{false};
  std::shared_ptr<std::atomic<std::size_t>> unsent_ = std::make_shared<std::atomic<std::size_t>>(0);
};

void violation(Network::State& st, p2p::Connection& connection, const std::string& peer,
               const std::string& why) {
  st.log->warn("replication: closed the connection to {}: {}", peer, why);
  connection.close(kViolation, why);
}

// Writes each frame NetLink queues, in order, to one unidirectional stream, which the peer reads
// as this side's document stream. The loop ends when recv yields nothing, and only then is the
// stream finished; a failed open or write ends the task without finishing it.
p2p::Task<void> write_frames(std::shared_ptr<Network::State> st, p2p::Connection connection,
                             p2p::Receiver<wire::SharedFrame> queue,
                             std::shared_ptr<std::atomic<std::size_t>> unsent) {
  auto stream = co_await connection.open_uni();
  if (!stream) co_return;
  while (std::optional<wire::SharedFrame> frame = co_await queue.recv()) {
    *unsent -= (*frame)->size();
    st->bytes_sent += (*frame)->size();
    p2p::Result<void> written = co_await stream->write_all(**frame);
    if (!written) co_return;
  }
  (void)stream->finish();
}

// Sends one requested blob on its own new stream, or BlobNone on the document stream when there is
// no store, no such blob, or the blob would not fit a frame. serving is decremented on every path,
// a failed open included, which gives back the slot read_document_stream took.
p2p::Task<void> serve_blob(std::shared_ptr<Network::State> st, p2p::Connection connection,
                           std::shared_ptr<NetLink> link, wire::BlobKey id,
                           std::shared_ptr<std::atomic<int>> serving) {
  std::optional<vdoc::blobstore::Bytes> bytes;
  // Read through the local store, which hashes what it reads: a damaged file is never sent.
  if (st->blobs) bytes = st->blobs->local()->get(wire::blob_hex(id));
  // The overhead keeps the encoded Blob within kMaxFrameBytes, the limit read_blob applies.
  if (!bytes || bytes->size() > wire::kMaxFrameBytes - kBlobFrameOverhead) {
    link->send(std::make_shared<const wire::Bytes>(wire::encode(wire::BlobNone{id})));
  } else if (auto stream = co_await connection.open_uni()) {
    // Named, not temporaries: g++ 12 destroys temporaries of a co_await expression twice.
    wire::Blob blob{id, std::move(*bytes)};
    const wire::Bytes frame = wire::encode(blob);
    st->bytes_sent += frame.size();
    p2p::Result<void> written = co_await stream->write_all(frame);
    if (written) (void)stream->finish();
  }
  --*serving;
}

// Reads only the first frame of a blob stream; it must decode to a Blob the store accepts, or the
// whole connection closes. A read error that is not a violation is dropped quietly.
p2p::Task<void> read_blob(std::shared_ptr<Network::State> st, p2p::Connection connection,
                          p2p::RecvStream stream, SessionId id, std::string peer) {
  FrameRead read = co_await read_frame(stream, wire::kMaxFrameBytes);
  if (!read.body) {
    if (read.violation) violation(*st, connection, peer, read.error);
    co_return;
  }
  // Counted with its prefix, even if it then fails to decode.
  st->bytes_received += wire::kPrefixBytes + read.body->size();
  std::string error;
  std::optional<wire::Message> message = wire::decode(*read.body, error);
  auto* blob = message ? std::get_if<wire::Blob>(&*message) : nullptr;
  if (!blob) {
    violation(*st, connection, peer, message ? "a stream that holds no blob" : error);
    co_return;
  }
  if (!st->blobs || !st->blobs->received(id, blob->id, blob->data)) {
    violation(*st, connection, peer, "a blob that was not asked for");
  }
}

// Reads each further stream the peer opens as a blob stream, each in its own detached task so that
// one slow blob holds up no other. It is spawned only after the document stream was accepted, so
// the peer's first stream must be that one.
p2p::Task<void> accept_blob_streams(std::shared_ptr<Network::State> st, p2p::Connection connection,
                                    SessionId id, std::string peer) {
  for (;;) {
    auto stream = co_await connection.accept_uni();
    if (!stream) co_return;
    asio::co_spawn(co_await asio::this_coro::executor,
                   read_blob(st, connection, std::move(*stream), id, peer), asio::detached);
  }
}

// Reads the peer's document stream until it ends; gives why it ended.
p2p::Task<std::string> read_document_stream(std::shared_ptr<Network::State> st,
                                            p2p::Connection connection, p2p::RecvStream stream,
                                            SessionId id, std::string peer,
                                            std::shared_ptr<NetLink> link) {
  auto serving = std::make_shared<std::atomic<int>>(0);
  for (;;) {
    FrameRead read = co_await read_frame(stream, wire::kMaxFrameBytes);
    if (!read.body) {
      if (read.violation) violation(*st, connection, peer, read.error);
      co_return read.error;
    }
    const std::size_t size = read.body->size();
    st->bytes_received += wire::kPrefixBytes + size;
    std::string error;
    std::optional<wire::Message> message = wire::decode(*read.body, error);
    if (!message) {
      violation(*st, connection, peer, error);
      co_return error;
    }
    // Incremented before the check and undone on refusal: with four sends under way, a fifth
    // request gets BlobNone at once.
    if (auto* want = std::get_if<wire::BlobWant>(&*message)) {
      if (++*serving > kMaxServing) {
        --*serving;
        link->send(std::make_shared<const wire::Bytes>(wire::encode(wire::BlobNone{want->id})));
      } else {
        asio::co_spawn(co_await asio::this_coro::executor,
                       serve_blob(st, connection, link, want->id, serving), asio::detached);
      }
      continue;
    }
    if (auto* none = std::get_if<wire::BlobNone>(&*message)) {
      if (st->blobs) st->blobs->none(id, none->id);
      continue;
    }
    // Blob, Join and Welcome are refused here; every other kind goes to the inbox.
    if (std::holds_alternative<wire::Blob>(*message) ||
        std::holds_alternative<wire::Join>(*message) ||
        std::holds_alternative<wire::Welcome>(*message)) {
      violation(*st, connection, peer, "a message that does not belong on the document stream");
      co_return "protocol violation";
    }
    // The main thread takes messages at its pace; reading waits while it is behind.
    while (st->inbox->unread_bytes(id) > st->options.max_unread_bytes) {
      co_await sleep_for(std::chrono::milliseconds(2));
    }
    st->inbox->push(Received{id, std::move(*message), size});
  }
}

}  // namespace

// A failed read returns violation false, while a zero or over-limit length returns violation true;
// callers treat only the latter as a violation. The body is gathered in chunks of at most
// max_read_size. Example: a limit of 1 MiB with 2,000,000 announced gives "a message of 2000000
// bytes, over the limit of 1 MiB".
p2p::Task<FrameRead> read_frame(p2p::RecvStream& stream, std::uint32_t limit) {
  auto prefix = co_await stream.read_exact(wire::kPrefixBytes);
  if (!prefix) co_return FrameRead{std::nullopt, prefix.error().display(), false};
  // Decoded only for the error text; body_length does the check. Example: 00 00 01 2C announces
  // 300.
  const std::uint32_t announced = static_cast<std::uint32_t>((*prefix)[0]) << 24 |
                                  static_cast<std::uint32_t>((*prefix)[1]) << 16 |
                                  static_cast<std::uint32_t>((*prefix)[2]) << 8 |
                                  static_cast<std::uint32_t>((*prefix)[3]);
  std::optional<std::uint32_t> length =
      wire::body_length(std::span<const std::uint8_t, wire::kPrefixBytes>(prefix->data(), 4));
  if (!length || *length > limit) {
    co_return FrameRead{std::nullopt,
                        announced == 0 ? std::string("an empty message")
                                       : "a message of " + std::to_string(announced) +
                                             " bytes, over the limit of " + megabytes(limit),
                        true};
  }
  wire::Bytes body;
  while (body.size() < *length) {
    const std::size_t chunk =
        std::min<std::size_t>(*length - body.size(), p2p::RecvStream::max_read_size);
    auto part = co_await stream.read_exact(chunk);
    if (!part) co_return FrameRead{std::nullopt, part.error().display(), false};
    body.insert(body.end(), part->begin(), part->end());
  }
  co_return FrameRead{std::move(body), {}, false};
}

namespace {

// Registers the connection; gives the connections to the same peer that lose to it (or it,
// when it loses) as the ones to close.
std::vector<p2p::Connection> register_live(Network::State& st, const p2p::EndpointId& key,
                                           SessionId id, bool dialled_here,
                                           const p2p::Connection& connection) {
  std::lock_guard lock(st.mutex);
  ++st.dials[key].live;
  std::vector<Network::State::Live>& all = st.live[key];
  all.push_back({id, dialled_here, connection});
  // True once connections exist in both directions; two connections dialled the same way are not
  // treated as duplicates.
  const bool both_ways = std::any_of(all.begin(), all.end(), [&](const auto& l) {
    return l.dialled_here != all.front().dialled_here;
  });
  if (!both_ways) return {};
  // Both ends choose alike: the side with the smaller id keeps the connections it dialled. With
  // ids A < B, A keeps its dialled ones, and B, finding B < A false, keeps the ones A dialled. The
  // new connection may itself be a loser.
  const bool keep_dialled_here = st.endpoint->id() < key;
  std::vector<p2p::Connection> losers;
  for (const auto& l : all) {
    if (l.dialled_here != keep_dialled_here) losers.push_back(l.connection);
  }
  return losers;
}

// Drops the session from the live list, erasing the peer's entry once it is empty so the map does
// not grow, and schedules the next dial min_backoff from now.
void unregister_live(Network::State& st, const p2p::EndpointId& key, SessionId id) {
  std::lock_guard lock(st.mutex);
  std::vector<Network::State::Live>& all = st.live[key];
  std::erase_if(all, [&](const auto& l) { return l.id == id; });
  if (all.empty()) st.live.erase(key);
  Network::State::Dial& dial = st.dials[key];
  --dial.live;
  // Whoever dialled, the peer is tried again soon.
  dial.backoff = std::chrono::milliseconds(0);
  dial.next = Network::State::Clock::now() + st.options.min_backoff;
}

}  // namespace

// Runs one connection: closes duplicates, starts the writer, announces the session to the main
// thread and the blob store, then reads the peer's document stream until it ends. Teardown then
// tells the store, pushes Closed with the reason, closes the connection and unregisters it.
p2p::Task<void> run_session(std::shared_ptr<Network::State> st, p2p::Connection connection,
                            bool dialled_here) {
  const SessionId id = ++st->next_session;
  const p2p::EndpointId key = connection.remote_id();
  const std::string peer = peer_name(key);
  for (p2p::Connection& loser : register_live(*st, key, id, dialled_here, connection)) {
    st->log->debug("replication: closed a second connection to {}", peer);
    // kDone rather than kViolation, since a duplicate is not a protocol breach by the peer.
    loser.close(kDone, "a second connection to the same peer");
  }
  auto [out, queue] = p2p::bounded_queue<wire::SharedFrame>(kQueuedFrames);
  auto link = std::make_shared<NetLink>(std::move(out), connection, peer,
                                        st->options.max_unsent_bytes, st->log);
  auto ex = co_await asio::this_coro::executor;
  asio::co_spawn(ex, write_frames(st, connection, std::move(queue), link->unsent()),
                 asio::detached);
  // Opened is pushed before reading starts, so it precedes any Received for this session.
  st->inbox->push(Opened{id, peer, link});
  if (st->blobs) {
    // The blob store sends through the same link, so it shares the link's byte budget and closed
    // flag.
    st->blobs->session_opened(id, peer, [link](wire::SharedFrame f) { return link->send(f); });
  }

  std::string reason;
  auto stream = co_await connection.accept_uni();
  if (!stream) {
    reason = stream.error().display();
  } else {
    asio::co_spawn(ex, accept_blob_streams(st, connection, id, peer), asio::detached);
    reason = co_await read_document_stream(st, connection, std::move(*stream), id, peer, link);
  }

  if (st->blobs) st->blobs->session_closed(id);
  st->inbox->push(Closed{id, peer, reason});
  connection.close(kDone, "done");
  unregister_live(*st, key, id);
}

}  // namespace vesk_sync
