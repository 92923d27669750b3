#pragma once
// Fetching blobs this copy does not have from connected peers, one peer at a time: a peer is
// asked with BlobWant on its connection's document stream, answers with the blob on a stream
// of its own or with BlobNone, and the next peer is asked after a refusal, a timeout, bytes
// that do not hash to the id, or a lost connection. Received bytes are stored only through the
// local store's put_checked, so they are verified against their SHA-256 id and bounded by the
// store's limits. Thread-safe: the window's threads ask, the network's threads answer.

#include <spdlog/logger.h>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "vdoc/blob_store.hpp"
#include "vesk_sync/replica_store.hpp"
#include "vesk_sync/wire.hpp"

namespace vesk_sync {

struct BlobLimits {
  std::chrono::milliseconds request_timeout{30'000};
  // While no peer is connected yet, a wanted blob counts as coming for this long after start.
  std::chrono::milliseconds first_peer_grace{5'000};
  std::size_t max_fetches = 256;  // blobs being fetched at once; more are unavailable for now
};

class BlobExchange {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Status { Stored, Fetching, Unavailable };

  BlobExchange(std::shared_ptr<vdoc::blobstore::BlobStore> local,
               std::shared_ptr<spdlog::logger> log, BlobLimits limits = {});

  const std::shared_ptr<vdoc::blobstore::BlobStore>& local() const { return local_; }

  // Connections as the network opens and closes them. `send` queues a frame on the
  // connection's document stream without waiting; false when it is gone.
  void session_opened(SessionId id, std::string peer, std::function<bool(wire::SharedFrame)> send);
  void session_closed(SessionId id);
  // Whether peers are configured at all: without them nothing is ever fetched.
  void set_peers_expected(bool expected);

  // Starts fetching a blob that is not stored here (once per blob while it is fetched).
  Status want(std::string_view id_hex);
  // Waits until the blob's fetch has ended or `limit` passed; true when it is stored then.
  bool wait(std::string_view id_hex, Clock::duration limit);

  // A peer's answers. A blob that was not asked of that peer is refused (false).
  bool received(SessionId from, const wire::BlobKey& id, std::span<const std::uint8_t> data);
  void none(SessionId from, const wire::BlobKey& id);
  // Requests unanswered for too long go to the next peer.
  void tick();
  // Forgets every connection and fetches nothing more, before the network goes: no request
  // is sent afterwards, and every wait ends.
  void close_all();

 private:
  struct Fetch {
    std::set<SessionId> asked;
    std::optional<SessionId> current;  // asked now; none while waiting for a peer
    Clock::time_point since;
    bool verifying = false;
    Status status = Status::Fetching;
  };
  struct Session {
    std::string peer;
    std::function<bool(wire::SharedFrame)> send;
  };

  void ask_next_locked(const wire::BlobKey& id, Fetch& fetch);
  void finish_locked(const wire::BlobKey& id, Status status);
  std::string peer_locked(SessionId id) const;

  std::shared_ptr<vdoc::blobstore::BlobStore> local_;
  std::shared_ptr<spdlog::logger> log_;
  BlobLimits limits_;
  const Clock::time_point started_ = Clock::now();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<SessionId, Session> sessions_;
  std::map<wire::BlobKey, Fetch> fetches_;
  bool peers_expected_ = false;
  bool closed_ = false;
};

// The process-wide store while replication runs: the local store's operations, and for a blob
// it lacks a fetch from the peers. `state` answers Loading during the fetch. `get` waits for
// the fetch on any thread but `main_thread`, which it never blocks.
class FetchingBlobStore final : public vdoc::blobstore::BlobStore {
 public:
  FetchingBlobStore(std::shared_ptr<BlobExchange> exchange, std::thread::id main_thread,
                    std::chrono::milliseconds wait_limit = std::chrono::milliseconds(20'000));

  std::optional<vdoc::blobstore::Bytes> get(std::string_view id) override;
  vdoc::blobstore::Result<vdoc::blobstore::BlobId> put(
      std::span<const std::uint8_t> bytes) override;
  vdoc::blobstore::Result<vdoc::blobstore::BlobId> put_checked(
      std::string_view expected, std::span<const std::uint8_t> bytes) override;
  vdoc::blobstore::Result<std::uint64_t> evict_unreferenced(
      std::span<const vdoc::blobstore::BlobId> referenced) override;
  bool has(std::string_view id) override;
  vdoc::blobstore::BlobState state(std::string_view id) override;

 private:
  std::shared_ptr<BlobExchange> exchange_;
  std::thread::id main_thread_;
  std::chrono::milliseconds wait_limit_;
};

}  // namespace vesk_sync
