#pragma once
// Replication of one document and of the process's blob store with the peers in the peers
// file beside the document (see PeerBook), for a program's store that knows nothing of it.
//
// The network runs on threads of its own; everything that touches the document happens in
// `drain` and `publish_local`, which the owner calls on the main thread between frames, never
// while a reader runs. While it runs, the process-wide blob store is wrapped so that blobs
// missing here are fetched from the peers.

#include <spdlog/logger.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vdoc/blob_store.hpp"
#include "vesk_sync/blob_exchange.hpp"
#include "vesk_sync/inbox.hpp"
#include "vesk_sync/network.hpp"
#include "vesk_sync/peer_book.hpp"
#include "vesk_sync/replica_store.hpp"
#include "vesk_sync/sync_core.hpp"

namespace vesk_sync {

struct ReplicationOptions {
  NetworkOptions network;
  SyncLimits sync;
  BlobLimits blobs;
  // Called from the network's threads when something arrived for `drain`.
  std::function<void()> wake;
  // The blobs to serve and to fetch into. Null: the process-wide store, which is then replaced
  // by a fetching one for as long as the replicator runs.
  std::shared_ptr<vdoc::blobstore::BlobStore> blob_store;
  std::shared_ptr<spdlog::logger> log;  // the default logger when null
};

class Replicator {
 public:
  // Whether the files beside `document` name a peer or an open invitation.
  static bool configured(const std::filesystem::path& document);
  // Keeps the inviter of an invitation line as a trusted peer of the document's copy.
  static bool join(const std::filesystem::path& document, std::string_view line,
                   std::string& error);

  // Binds the endpoint (waiting for that) and starts replicating `store`'s document, whose
  // file is `document`. The store must outlive the replicator.
  static std::variant<std::unique_ptr<Replicator>, std::string> start(
      ReplicaStore& store, const std::filesystem::path& document, ReplicationOptions options);
  ~Replicator();
  Replicator(const Replicator&) = delete;
  Replicator& operator=(const Replicator&) = delete;

  // Main thread: what peers sent enters the document (and is persisted) and local changes go
  // out, for at most `budget`; what is left waits for the next call, which the wake function
  // is asked for. True when changes from peers entered the document.
  bool drain(std::chrono::microseconds budget = std::chrono::milliseconds(8));
  // Main thread: pushes the changes written locally since the last call.
  bool publish_local();
  // Main thread, before a window exists: drains until a peer's first reply has been applied
  // or `limit` passed; true in the first case.
  bool wait_for_first_sync(std::chrono::milliseconds limit);

  // No blob is fetched any more, and whoever waits for one stops waiting: for the moment the
  // program's own threads end, before the replicator does.
  void stop_fetching();

  // A new invitation line, or none with the reason.
  std::optional<std::string> invite(std::string& error);
  p2p::EndpointAddr address() const;
  Network::Traffic traffic() const { return network_->traffic(); }
  std::size_t connected_peers() const { return core_->session_count(); }
  // The store that fetches what the local one lacks; null without a local store.
  const std::shared_ptr<vdoc::blobstore::BlobStore>& fetching_blob_store() const {
    return fetching_blobs_;
  }

 private:
  Replicator(ReplicaStore& store, std::shared_ptr<spdlog::logger> log);
  void handle(NetEvent event);

  ReplicaStore& store_;
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<PeerBook> book_;
  std::shared_ptr<Inbox> inbox_;
  std::shared_ptr<vdoc::blobstore::BlobStore> local_blobs_;
  std::shared_ptr<vdoc::blobstore::BlobStore> fetching_blobs_;
  bool installed_ = false;  // fetching_blobs_ is the process-wide store
  std::shared_ptr<BlobExchange> blobs_;
  std::unique_ptr<SyncCore> core_;
  std::unique_ptr<Network> network_;
};

}  // namespace vesk_sync
