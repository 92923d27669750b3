/*
 * Ties a ReplicaStore to the network. start builds the peer book, the inbox, SyncCore, an optional
 * blob exchange and the Network, then installs a fetching blob store for the process. The caller's
 * thread runs drain or wait_for_first_sync, which pop inbox events and pass them to SyncCore:
 * Opened opens a session, Received feeds it a message, any other event closes it. configured and
 * join work on the files alone, without a network.
 */
#include "vesk_sync/replicator.hpp"

#include <spdlog/spdlog.h>

#include <thread>

#include "vesk_sync/invitation.hpp"

namespace vesk_sync {

namespace bs = vdoc::blobstore;
using Clock = std::chrono::steady_clock;

bool Replicator::configured(const std::filesystem::path& document) {
  PeerBook book(document);
  return !book.peers().empty() || book.has_invitations();
}

bool Replicator::join(const std::filesystem::path& document, std::string_view line,
                      std::string& error) {
  std::optional<Invitation> invitation = parse_invitation(line, error);
  if (!invitation) return false;
  PeerBook book(document);
  // The inviter is kept with the secret as a pending invitation, which dial_peer presents before
  // syncing.
  return book.add_peer(PeerEntry{invitation->inviter, invitation->secret}, error);
}

Replicator::Replicator(ReplicaStore& store, std::shared_ptr<spdlog::logger> log)
    : store_(store), log_(std::move(log)) {}

std::variant<std::unique_ptr<Replicator>, std::string> Replicator::start(
    ReplicaStore& store, const std::filesystem::path& document, ReplicationOptions options) {
  std::shared_ptr<spdlog::logger> log = options.log ? options.log : spdlog::default_logger();
  std::unique_ptr<Replicator> r(new Replicator(store, log));
  r->book_ = std::make_shared<PeerBook>(document);
  r->inbox_ = std::make_shared<Inbox>(std::move(options.wake));
  r->core_ = std::make_unique<SyncCore>(store, log, options.sync);
  // Without a given store the process-wide one is used and replaced by the fetching store;
  // stop_fetching restores it only in that case.
  r->installed_ = options.blob_store == nullptr;
  r->local_blobs_ = r->installed_ ? bs::current_store() : options.blob_store;
  if (r->local_blobs_) {
    r->blobs_ = std::make_shared<BlobExchange>(r->local_blobs_, log, options.blobs);
    r->blobs_->set_peers_expected(!r->book_->peers().empty());
  }
  auto network = Network::start(std::move(options.network), r->book_, r->inbox_, r->blobs_, log);
  if (auto* why = std::get_if<std::string>(&network)) return *why;
  r->network_ = std::move(std::get<std::unique_ptr<Network>>(network));
  if (r->blobs_) {
    r->fetching_blobs_ = std::make_shared<FetchingBlobStore>(r->blobs_, std::this_thread::get_id());
    // Installed only after the network started, so a failed start leaves the current store as it
    // was.
    bs::set_store(r->fetching_blobs_);
  }
  return r;
}

Replicator::~Replicator() {
  // Nobody may reach the network through the blob store once it goes.
  stop_fetching();
  network_.reset();
  core_.reset();
}

void Replicator::stop_fetching() {
  // Restored only if the fetching store is still current, so a store set since is not overwritten.
  if (installed_ && fetching_blobs_ && bs::current_store() == fetching_blobs_) {
    bs::set_store(local_blobs_);
  }
  if (blobs_) blobs_->close_all();
}

void Replicator::handle(NetEvent event) {
  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Opened>) {
          log_->info("replication: connected to {}", e.peer);
          core_->open(e.id, std::move(e.peer), std::move(e.link));
        } else if constexpr (std::is_same_v<E, Received>) {
          core_->receive(e.id, std::move(e.message));
        } else {
          log_->info("replication: the connection to {} ended: {}", e.peer, e.reason);
          core_->close(e.id);
        }
      },
      std::move(event));
}

// Publishes local changes, handles events until the budget is spent or the inbox is empty, and
// returns whether the document's heads changed.
bool Replicator::drain(std::chrono::microseconds budget) {
  const Clock::time_point deadline = Clock::now() + budget;
  crdt::Document& doc = store_.document();
  const std::vector<crdt::ChangeHash> before = doc.get_heads();
  core_->publish_local();
  while (Clock::now() < deadline) {
    std::optional<NetEvent> event = inbox_->pop();
    if (!event) break;
    handle(std::move(*event));
  }
  // push wakes only on an empty queue, so events left over after the budget need this wake to be
  // handled.
  if (!inbox_->empty()) inbox_->wake();
  return doc.get_heads() != before;
}

bool Replicator::publish_local() {
  return core_->publish_local();
}

bool Replicator::wait_for_first_sync(std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (core_->synced_sessions() == 0) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    // Waits at most 100 ms for an event, then drains for up to 50 ms, so the deadline is checked
    // at least every 150 ms or so.
    inbox_->wait_until(std::min(deadline, now + std::chrono::milliseconds(100)));
    drain(std::chrono::milliseconds(50));
  }
  return true;
}

std::optional<std::string> Replicator::invite(std::string& error) {
  std::optional<wire::Secret> secret = book_->new_invitation(error);
  if (!secret) return std::nullopt;
  return invitation_line(Invitation{network_->address(), *secret});
}

p2p::EndpointAddr Replicator::address() const {
  return network_->address();
}

}  // namespace vesk_sync
