#pragma once
// The launcher's part in replication: `--invite` and `--join LINE`, and replicating the
// document with the peers its peers file names, for as long as the window is open.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "vesk_sync/replica_store.hpp"
#include "vesk_sync/replicator.hpp"
#include "vesk_ui/persist.hpp"

namespace vesk_ui {

// The document store as replication sees it.
class StoreReplica final : public vesk_sync::ReplicaStore {
 public:
  explicit StoreReplica(persist::DocumentStore& store) : store_(store) {}
  crdt::Document& document() override { return store_.document(); }
  bool persist() override { return !store_.persist().has_value(); }

 private:
  persist::DocumentStore& store_;
};

namespace launch {

struct ReplicationRequest {
  bool invite = false;              // print a new invitation line
  std::optional<std::string> join;  // an invitation line to accept
};

// How long a copy whose document holds nothing yet waits for its peers before the window
// opens, so that it joins their workspace instead of starting one of its own beside it.
inline constexpr std::chrono::seconds kFirstSyncWait{15};

class DocumentReplication {
 public:
  struct Started {
    std::unique_ptr<DocumentReplication> replication;  // null: none runs
    int status = 0;  // not 0: what was asked for failed, and the run ends with this status
  };
  // Starts when asked to invite or join, or when the peers file names someone; prints the
  // invitation line to `out` and problems to `err`. `wake` is called from other threads when
  // `drain` has work.
  static Started start(persist::DocumentStore& store, const ReplicationRequest& request,
                       const std::string& program, std::ostream& out, std::ostream& err,
                       std::function<void()> wake);

  // Between frames on the loop's thread: true when the document changed.
  bool drain() { return replicator_->drain(); }
  // After a frame that changed the document.
  void publish_local() { replicator_->publish_local(); }
  // Before the window's widgets go: threads waiting for a blob from a peer stop waiting.
  void stop_fetching() { replicator_->stop_fetching(); }

 private:
  explicit DocumentReplication(persist::DocumentStore& store) : replica_(store) {}

  StoreReplica replica_;
  std::unique_ptr<vesk_sync::Replicator> replicator_;
};

}  // namespace launch
}  // namespace vesk_ui
