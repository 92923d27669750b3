#pragma once
// The sync protocol's logic on the main thread: one session per connected peer, the document's
// changes in and out. It does no I/O: messages arrive through `receive`, frames leave through
// each session's PeerLink.
//
// The protocol, symmetric for both ends of a connection:
// 1. On connect each side sends Hello: its heads and a Bloom filter of every change it has.
// 2. On the peer's Hello, a side sends what the peer lacks, as Changes with the reply flag on
//    the last frame (an empty reply when there is nothing): the changes not reachable from
//    the peer's heads that it knows. When some of the peer's heads are unknown here (both
//    sides wrote since they last met), the common ancestors are not known either, so the
//    Bloom filter decides: a change the filter does not hold is sent, and so is every change
//    that depends on a change being sent. A false "maybe" of the filter holds back a change
//    the peer lacks; steps 4 and 5 recover it.
// 3. Every change that enters the document afterwards, written here or received from another
//    peer, is pushed to every connected peer that is not known to have it.
// 4. A side that applied changes from a peer persists them and answers with Heads (always
//    after the reply to its Hello). A side receiving Heads whose own heads are neither among
//    them nor sent to that peer sends the changes not reachable from them.
// 5. Changes whose dependencies are missing wait in their session, and Need asks the peer for
//    those dependencies; a side answers Need with the changes it has.
// A batch is checked whole before any of it is applied (HistoryIndex::plan); a batch that
// contradicts the history, a message out of turn or too many waiting changes closes that
// connection only, and the document is left as it was.

#include <spdlog/logger.h>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vesk_sync/history_index.hpp"
#include "vesk_sync/replica_store.hpp"
#include "vesk_sync/wire.hpp"

namespace vesk_sync {

struct SyncLimits {
  // Bytes of changes one session may hold while their dependencies are missing.
  std::size_t max_waiting_bytes = 64u << 20;
};

class SyncCore {
 public:
  SyncCore(ReplicaStore& store, std::shared_ptr<spdlog::logger> log, SyncLimits limits = {});
  SyncCore(const SyncCore&) = delete;
  SyncCore& operator=(const SyncCore&) = delete;
  ~SyncCore();

  // A connection is up: says Hello through `link`. `peer` names it in the log.
  void open(SessionId id, std::string peer, std::shared_ptr<PeerLink> link);
  // A message from the session's peer. Unknown sessions (closed meanwhile) are ignored.
  void receive(SessionId id, wire::Message message);
  // The connection ended.
  void close(SessionId id);

  // Pushes the changes written to the document since the last call to every session; false
  // when there were none.
  bool publish_local();

  // Sessions whose peer's reply to our Hello has been applied.
  std::size_t synced_sessions() const;
  std::size_t session_count() const { return sessions_.size(); }

 private:
  struct Session;

  void on_hello(Session& s, wire::Hello hello);
  void on_changes(Session& s, wire::Changes changes);
  void on_heads(Session& s, const wire::Heads& heads);
  void on_need(Session& s, const wire::Need& need);
  // Applies what the session's waiting changes and `incoming` make ready; false when the
  // session was closed for a violation.
  bool apply_from(Session& s, std::vector<crdt::Change> incoming, std::size_t& applied);
  void retry_waiting(SessionId except);
  void send_changes(Session& s, std::span<const crdt::Change> changes, bool reply);
  void push(std::span<const crdt::Change> changes, SessionId except);
  // What the peer with these heads lacks, minus what it is known to have.
  std::vector<crdt::Change> lacking(const Session& s, std::span<const crdt::ChangeHash> heads,
                                    const HashBloom* have);
  void violation(Session& s, const std::string& why);

  ReplicaStore& store_;
  std::shared_ptr<spdlog::logger> log_;
  SyncLimits limits_;
  HistoryIndex index_;
  std::map<SessionId, std::unique_ptr<Session>> sessions_;
};

}  // namespace vesk_sync
