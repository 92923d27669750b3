/*
 * Fetches blobs missing from the local store from connected peers, one peer at a time, and hands
 * the result to readers. Each wanted blob has a Fetch entry keyed by its id: ask_next_locked sends
 * BlobWant to a peer not yet asked, and a Blob, a BlobNone, a closed connection or a tick timeout
 * moves the fetch on to the next peer until one delivers or none is left. Sessions, fetches and
 * the closed flag share one mutex, and changed_ wakes threads blocked in wait when a fetch ends.
 * FetchingBlobStore puts this behind the blob store interface, reading locally first and fetching
 * only on a miss.
 */
#include "vesk_sync/blob_exchange.hpp"

#include <algorithm>
#include <thread>

namespace vesk_sync {

namespace bs = vdoc::blobstore;

BlobExchange::BlobExchange(std::shared_ptr<bs::BlobStore> local,
                           std::shared_ptr<spdlog::logger> log, BlobLimits limits)
    : local_(std::move(local)), log_(std::move(log)), limits_(limits) {}

std::string BlobExchange::peer_locked(SessionId id) const {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? std::string("a closed connection") : it->second.peer;
}

// A Stored entry is dropped because want answers Stored from the local store from then on; other
// endings keep the entry, so a later want answers Unavailable without asking again until a new
// session re-asks it.
void BlobExchange::finish_locked(const wire::BlobKey& id, Status status) {
  auto it = fetches_.find(id);
  if (it == fetches_.end()) return;
  if (status == Status::Stored) {
    fetches_.erase(it);
  } else {
    it->second.status = status;
    it->second.current.reset();
  }
  changed_.notify_all();
}

// A peer whose send fails is still marked asked and so is skipped from then on; sessions are tried
// in id order.
void BlobExchange::ask_next_locked(const wire::BlobKey& id, Fetch& fetch) {
  fetch.current.reset();
  fetch.verifying = false;
  for (auto& [sid, session] : sessions_) {
    if (fetch.asked.contains(sid)) continue;
    fetch.asked.insert(sid);
    if (!session.send(std::make_shared<const wire::Bytes>(wire::encode(wire::BlobWant{id})))) {
      continue;
    }
    fetch.current = sid;
    fetch.since = Clock::now();
    fetch.status = Status::Fetching;
    return;
  }
  // With no session yet, peers expected and the grace since start not over, the fetch stays
  // Fetching with no peer, and session_opened or tick asks again. Once every connected peer was
  // asked, the blob is Unavailable even inside the grace.
  const bool may_still_come = sessions_.empty() && peers_expected_ &&
                              Clock::now() - started_ < std::chrono::duration_cast<Clock::duration>(
                                                            limits_.first_peer_grace);
  if (may_still_come) {
    fetch.status = Status::Fetching;
    return;
  }
  finish_locked(id, Status::Unavailable);
}

void BlobExchange::session_opened(SessionId id, std::string peer,
                                  std::function<bool(wire::SharedFrame)> send) {
  std::lock_guard lock(mutex_);
  // After close_all no session is taken in, so nothing more is asked.
  if (closed_) return;
  sessions_[id] = Session{std::move(peer), std::move(send)};
  // Blobs nobody had so far may be with the new peer.
  for (auto& [key, fetch] : fetches_) {
    if (!fetch.current && !fetch.verifying) ask_next_locked(key, fetch);
  }
}

void BlobExchange::session_closed(SessionId id) {
  std::lock_guard lock(mutex_);
  sessions_.erase(id);
  for (auto& [key, fetch] : fetches_) {
    // A fetch whose bytes are being verified is left alone; received decides what follows once the
    // store answers.
    if (fetch.current == id && !fetch.verifying) ask_next_locked(key, fetch);
  }
}

void BlobExchange::set_peers_expected(bool expected) {
  std::lock_guard lock(mutex_);
  peers_expected_ = expected;
}

BlobExchange::Status BlobExchange::want(std::string_view id_hex) {
  std::optional<wire::BlobKey> key = wire::blob_key(id_hex);
  if (!key) return Status::Unavailable;
  if (local_->has(id_hex)) return Status::Stored;
  std::lock_guard lock(mutex_);
  if (closed_) return Status::Unavailable;
  auto it = fetches_.find(*key);
  // An existing entry only reports its status; a blob already Unavailable is not asked for again
  // here.
  if (it != fetches_.end()) return it->second.status;
  if (fetches_.size() >= limits_.max_fetches) {
    // Room is made from a blob nobody had; one still being fetched keeps its place.
    auto gone = std::find_if(fetches_.begin(), fetches_.end(), [](const auto& entry) {
      return entry.second.status == Status::Unavailable;
    });
    // When every entry is still being fetched, the new blob is refused without an entry, so a
    // later call tries again.
    if (gone == fetches_.end()) return Status::Unavailable;
    fetches_.erase(gone);
  }
  it = fetches_.emplace(*key, Fetch{}).first;
  ask_next_locked(*key, it->second);
  return it->second.status;
}

bool BlobExchange::wait(std::string_view id_hex, Clock::duration limit) {
  std::optional<wire::BlobKey> key = wire::blob_key(id_hex);
  if (!key) return false;
  {
    std::unique_lock lock(mutex_);
    // Returns once the entry is gone or no longer Fetching, or at the limit; the answer comes from
    // the local store, so a blob stored another way counts too.
    changed_.wait_for(lock, limit, [&] {
      auto it = fetches_.find(*key);
      return it == fetches_.end() || it->second.status != Status::Fetching;
    });
  }
  return local_->has(id_hex);
}

bool BlobExchange::received(SessionId from, const wire::BlobKey& id,
                            std::span<const std::uint8_t> data) {
  const std::string hex = wire::blob_hex(id);
  std::string peer;
  {
    std::lock_guard lock(mutex_);
    peer = peer_locked(from);
    auto it = fetches_.find(id);
    // Only the blob asked of this very peer is taken, and only once: verifying keeps a second
    // copy, session_closed, none and tick from moving the fetch on meanwhile.
    if (it == fetches_.end() || it->second.current != from || it->second.verifying) {
      log_->warn("replication: refused blob {} from {}: it was not asked for", hex, peer);
      return false;
    }
    it->second.verifying = true;
  }
  // Hashing and writing take a while: not under the lock the window's threads take.
  bs::Result<bs::BlobId> stored = local_->put_checked(hex, data);
  std::lock_guard lock(mutex_);
  // Looked up again because the lock was released during put_checked.
  auto it = fetches_.find(id);
  if (it == fetches_.end()) return true;
  if (stored.ok()) {
    log_->info("replication: fetched blob {} ({} bytes) from {}", hex, data.size(), peer);
    finish_locked(id, Status::Stored);
    return true;
  }
  if (stored.error().kind == bs::ErrorKind::HashMismatch) {
    log_->warn("replication: refused blob {} from {}: its bytes do not match its id", hex, peer);
  } else {
    log_->warn("replication: the blob store refused blob {} from {}: {}", hex, peer,
               stored.error().message);
  }
  // The peer that sent refused bytes stays marked asked, so the next untried peer is asked.
  ask_next_locked(id, it->second);
  return true;
}

void BlobExchange::none(SessionId from, const wire::BlobKey& id) {
  std::lock_guard lock(mutex_);
  auto it = fetches_.find(id);
  // A BlobNone from any peer but the one currently asked is ignored.
  if (it != fetches_.end() && it->second.current == from && !it->second.verifying) {
    ask_next_locked(id, it->second);
  }
}

void BlobExchange::tick() {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  std::vector<wire::BlobKey> due;
  for (auto& [key, fetch] : fetches_) {
    if (fetch.status != Status::Fetching || fetch.verifying) continue;
    // Due: a fetch still waiting for its first peer, or one whose request is older than
    // request_timeout; the slow peer stays marked asked and is not asked again.
    if (!fetch.current || now - fetch.since > limits_.request_timeout) due.push_back(key);
  }
  for (const wire::BlobKey& key : due) {
    if (auto it = fetches_.find(key); it != fetches_.end()) ask_next_locked(key, it->second);
  }
}

void BlobExchange::close_all() {
  std::lock_guard lock(mutex_);
  // Entries stay, all Unavailable, so waiters wake and want reports Unavailable from now on.
  closed_ = true;
  sessions_.clear();
  for (auto& [key, fetch] : fetches_) {
    fetch.current.reset();
    fetch.status = Status::Unavailable;
  }
  changed_.notify_all();
}

// ---- FetchingBlobStore

FetchingBlobStore::FetchingBlobStore(std::shared_ptr<BlobExchange> exchange,
                                     std::thread::id main_thread,
                                     std::chrono::milliseconds wait_limit)
    : exchange_(std::move(exchange)), main_thread_(main_thread), wait_limit_(wait_limit) {}

std::optional<bs::Bytes> FetchingBlobStore::get(std::string_view id) {
  if (std::optional<bs::Bytes> bytes = exchange_->local()->get(id)) return bytes;
  // Any answer but Fetching means the blob is here or will not come; the local store is read again
  // in case it was stored after the first miss.
  if (exchange_->want(id) != BlobExchange::Status::Fetching) return exchange_->local()->get(id);
  // The main thread never blocks on a peer: it gets nothing now, and state reports Loading until
  // the blob arrives.
  if (std::this_thread::get_id() == main_thread_) return std::nullopt;
  if (!exchange_->wait(id, wait_limit_)) return std::nullopt;
  return exchange_->local()->get(id);
}

bs::Result<bs::BlobId> FetchingBlobStore::put(std::span<const std::uint8_t> bytes) {
  return exchange_->local()->put(bytes);
}

bs::Result<bs::BlobId> FetchingBlobStore::put_checked(std::string_view expected,
                                                      std::span<const std::uint8_t> bytes) {
  return exchange_->local()->put_checked(expected, bytes);
}

bs::Result<std::uint64_t> FetchingBlobStore::evict_unreferenced(
    std::span<const bs::BlobId> referenced) {
  return exchange_->local()->evict_unreferenced(referenced);
}

bool FetchingBlobStore::has(std::string_view id) {
  return exchange_->local()->has(id);
}

// Asking for the state of a missing blob starts its fetch, since it goes through want.
bs::BlobState FetchingBlobStore::state(std::string_view id) {
  switch (exchange_->want(id)) {
    case BlobExchange::Status::Stored:
      return bs::BlobState::Available;
    case BlobExchange::Status::Fetching:
      return bs::BlobState::Loading;
    case BlobExchange::Status::Unavailable:
      break;
  }
  return bs::BlobState::Unavailable;
}

}  // namespace vesk_sync
