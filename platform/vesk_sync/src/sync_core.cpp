/*
 * Replicates one document across peer sessions from decoded messages, replying through each
 * session's PeerLink. Each side opens with Hello, which carries its heads and a bloom filter of
 * what it holds. The answer is the changes the other side lacks, flagged as a reply, and receiving
 * that reply marks a session synced. Incoming changes are planned by HistoryIndex into ready,
 * waiting and missing. Ready ones are applied, persisted, acknowledged with Heads and pushed to
 * the other sessions, while missing hashes are asked for with Need. Each session's peer_has keeps
 * a change from being sent twice to one peer.
 */
#include "vesk_sync/sync_core.hpp"

#include <algorithm>
#include <type_traits>

namespace vesk_sync {

struct SyncCore::Session {
  SessionId id = 0;
  std::string peer;
  std::shared_ptr<PeerLink> link;
  bool hello_received = false;
  bool synced = false;
  // Changes the peer sent or was sent: it has them, or is about to.
  HashSet peer_has;
  // This peer's changes that could not apply yet; they are planned again with each later batch and
  // by retry_waiting, and their size is capped by max_waiting_bytes.
  std::vector<crdt::Change> waiting;
  std::size_t waiting_bytes = 0;
  HashSet asked;  // dependencies already asked for with Need
};

SyncCore::SyncCore(ReplicaStore& store, std::shared_ptr<spdlog::logger> log, SyncLimits limits)
    : store_(store), log_(std::move(log)), limits_(limits), index_(store.document()) {}

SyncCore::~SyncCore() = default;

// publish_local runs before the Hello is built, so its heads and bloom cover local writes. It also
// runs before the session joins sessions_, so those pushes skip the new peer.
void SyncCore::open(SessionId id, std::string peer, std::shared_ptr<PeerLink> link) {
  auto s = std::make_unique<Session>();
  s->id = id;
  s->peer = std::move(peer);
  s->link = std::move(link);
  // Changes written since the last publish go out as pushes to the others first, so that the
  // new peer's Hello and the index agree.
  publish_local();
  wire::Hello hello{store_.document().get_heads(), index_.bloom()};
  s->link->send(std::make_shared<const wire::Bytes>(wire::encode(hello)));
  sessions_[id] = std::move(s);
}

void SyncCore::close(SessionId id) {
  sessions_.erase(id);
}

std::size_t SyncCore::synced_sessions() const {
  return static_cast<std::size_t>(std::count_if(
      sessions_.begin(), sessions_.end(), [](const auto& entry) { return entry.second->synced; }));
}

// Unknown ids are ignored, as happens after a violation has erased the session.
void SyncCore::receive(SessionId id, wire::Message message) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Session& s = *it->second;
  const bool is_hello = std::holds_alternative<wire::Hello>(message);
  if (is_hello == s.hello_received) {
    violation(s, is_hello ? "a second Hello" : "a message before Hello");
    return;
  }
  std::visit(
      [&](auto&& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, wire::Hello>) {
          on_hello(s, std::move(m));
        } else if constexpr (std::is_same_v<M, wire::Changes>) {
          on_changes(s, std::move(m));
        } else if constexpr (std::is_same_v<M, wire::Heads>) {
          on_heads(s, m);
        } else if constexpr (std::is_same_v<M, wire::Need>) {
          on_need(s, m);
        } else {
          violation(s, "a message that does not belong to document sync");
        }
      },
      std::move(message));
}

// Flagged as a reply even with nothing to send, so the peer still marks the session synced.
void SyncCore::on_hello(Session& s, wire::Hello hello) {
  s.hello_received = true;
  std::vector<crdt::Change> out = lacking(s, hello.heads, &hello.have);
  send_changes(s, out, true);
}

// Heads goes out when changes were applied or the batch was a reply, and only after a successful
// persist if anything was applied. On a failed plan, whatever the document took is still
// persisted.
void SyncCore::on_changes(Session& s, wire::Changes changes) {
  const SessionId id = s.id;
  std::size_t applied = 0;
  if (!apply_from(s, std::move(changes.changes), applied)) {
    if (applied > 0) store_.persist();
    return;
  }
  if (applied > 0) retry_waiting(id);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Session& still = *it->second;
  if (changes.reply) still.synced = true;
  if (applied == 0 && !changes.reply) return;
  // Acknowledged only once on disk: the peer may take the heads as what we keep.
  if (applied > 0 && !store_.persist()) return;
  still.link->send(std::make_shared<const wire::Bytes>(
      wire::encode(wire::Heads{store_.document().get_heads()})));
}

// Silent when each of our heads is in the peer's heads or in peer_has; otherwise sends what is not
// reachable from the peer's known heads, without a bloom filter.
void SyncCore::on_heads(Session& s, const wire::Heads& heads) {
  const std::vector<crdt::ChangeHash> mine = store_.document().get_heads();
  const bool covered = std::all_of(mine.begin(), mine.end(), [&](const crdt::ChangeHash& h) {
    return s.peer_has.contains(h) ||
           std::find(heads.heads.begin(), heads.heads.end(), h) != heads.heads.end();
  });
  if (covered) return;
  std::vector<crdt::Change> out = lacking(s, heads.heads, nullptr);
  if (!out.empty()) send_changes(s, out, false);
}

void SyncCore::on_need(Session& s, const wire::Need& need) {
  std::vector<crdt::Change> found;
  for (const crdt::ChangeHash& h : need.hashes) {
    if (std::optional<crdt::Change> c = store_.document().get_change(h)) found.push_back(*c);
  }
  if (!found.empty()) send_changes(s, found, false);
}

// Plans this peer's waiting changes together with the new ones, so a late dependency releases
// older changes. Returns false after violation has erased s; applied counts what the document
// took.
bool SyncCore::apply_from(Session& s, std::vector<crdt::Change> incoming, std::size_t& applied) {
  // Marked first, so these changes are never pushed back to this peer, even while they still wait.
  for (const crdt::Change& c : incoming) s.peer_has.insert(c.hash());
  std::vector<crdt::Change> candidates = std::move(s.waiting);
  s.waiting.clear();
  candidates.insert(candidates.end(), std::make_move_iterator(incoming.begin()),
                    std::make_move_iterator(incoming.end()));
  std::string error;
  std::optional<HistoryIndex::Plan> plan = index_.plan(candidates, error);
  if (!plan) {
    violation(s, "its changes do not apply: " + error);
    return false;
  }
  if (!plan->ready.empty()) {
    crdt::Document& doc = store_.document();
    crdt::Status status = doc.apply_changes(plan->ready);
    if (!status) {
      // The plan follows the document's rules, so this means the two disagree: whatever the
      // document took stays, and the index is rebuilt from it.
      log_->error("replication: the document refused changes the check let through: {}",
                  status.error().message);
      // applied is raised so that on_changes persists whatever the document kept before refusing.
      index_ = HistoryIndex(doc);
      applied += 1;
      violation(s, "its changes do not apply: " + status.error().message);
      return false;
    }
    index_.add(plan->ready);
    applied += plan->ready.size();
    push(plan->ready, s.id);
  }
  s.waiting = std::move(plan->waiting);
  s.waiting_bytes = 0;
  for (const crdt::Change& c : s.waiting) s.waiting_bytes += c.bytes().size();
  if (s.waiting_bytes > limits_.max_waiting_bytes) {
    violation(s, "more than " + std::to_string(limits_.max_waiting_bytes) +
                     " bytes of changes wait for dependencies it does not send");
    return false;
  }
  wire::Need need;
  for (const crdt::ChangeHash& h : plan->missing) {
    // Each missing hash is asked for once per session.
    if (s.asked.insert(h).second) need.hashes.push_back(h);
  }
  if (!need.hashes.empty()) s.link->send(std::make_shared<const wire::Bytes>(wire::encode(need)));
  return true;
}

// Passes repeat until one applies nothing, since a change released for one session may complete
// another's. The ids are copied first because apply_from can erase sessions.
void SyncCore::retry_waiting(SessionId except) {
  // Changes that arrived from one peer may complete what another peer's changes wait for.
  for (bool progress = true; progress;) {
    progress = false;
    std::vector<SessionId> ids;
    for (const auto& [id, s] : sessions_) {
      if (id != except && !s->waiting.empty()) ids.push_back(id);
    }
    for (SessionId id : ids) {
      auto it = sessions_.find(id);
      if (it == sessions_.end()) continue;
      std::size_t applied = 0;
      apply_from(*it->second, {}, applied);
      if (applied > 0) progress = true;
    }
  }
}

// Sends frames in order and stops at the first failed send; every change in the span then goes
// into peer_has.
void SyncCore::send_changes(Session& s, std::span<const crdt::Change> changes, bool reply) {
  std::size_t too_large = 0;
  for (const wire::SharedFrame& frame : wire::encode_changes(changes, reply, &too_large)) {
    if (!s.link->send(frame)) break;
  }
  if (too_large > 0) {
    log_->warn("replication: {} changes are too large for a message and were not sent to {}",
               too_large, s.peer);
  }
  for (const crdt::Change& c : changes) s.peer_has.insert(c.hash());
}

// Each session other than except gets the changes it lacks according to peer_has. Peers lacking
// all of them share one encoding, made once.
void SyncCore::push(std::span<const crdt::Change> changes, SessionId except) {
  std::vector<wire::SharedFrame> shared;
  for (auto& [id, s] : sessions_) {
    if (id == except) continue;
    std::vector<crdt::Change> subset;
    for (const crdt::Change& c : changes) {
      if (!s->peer_has.contains(c.hash())) subset.push_back(c);
    }
    if (subset.empty()) continue;
    if (subset.size() < changes.size()) {
      send_changes(*s, subset, false);
      continue;
    }
    // The usual case: every peer gets all of them, encoded once.
    if (shared.empty()) shared = wire::encode_changes(changes, false);
    for (const wire::SharedFrame& frame : shared) {
      if (!s->link->send(frame)) break;
    }
    for (const crdt::Change& c : changes) s->peer_has.insert(c.hash());
  }
}

// Passing 0 as except skips no session, as long as no session holds id 0.
bool SyncCore::publish_local() {
  std::vector<crdt::Change> fresh = index_.take_unindexed(store_.document());
  if (fresh.empty()) return false;
  push(fresh, 0);
  return true;
}

// Unknown heads are left out of since, which widens the result; only then is the bloom applied. In
// the order get_changes gives, a change the bloom claims is still sent if any of its dependencies
// is being sent, since the peer cannot hold it without that dependency. Example: the bloom lacks
// c1 and may hold c2, which depends on c1, so both go.
std::vector<crdt::Change> SyncCore::lacking(const Session& s,
                                            std::span<const crdt::ChangeHash> heads,
                                            const HashBloom* have) {
  std::vector<crdt::ChangeHash> since;
  bool all_known = true;
  for (const crdt::ChangeHash& h : heads) {
    if (index_.has(h)) {
      since.push_back(h);
    } else {
      all_known = false;
    }
  }
  // With every head known, what is not reachable from them is exactly what the peer lacks.
  const bool filter = have != nullptr && !all_known;
  std::vector<crdt::Change> out;
  HashSet sending;
  for (crdt::Change& c : store_.document().get_changes(since)) {
    if (s.peer_has.contains(c.hash())) continue;
    bool send = !filter || !have->maybe_has(c.hash());
    if (!send) {
      send = std::any_of(c.deps().begin(), c.deps().end(),
                         [&](const crdt::ChangeHash& d) { return sending.contains(d); });
    }
    if (!send) continue;
    sending.insert(c.hash());
    out.push_back(std::move(c));
  }
  return out;
}

// s is erased here, so every caller returns at once.
void SyncCore::violation(Session& s, const std::string& why) {
  log_->warn("replication: closed the connection to {}: {}", s.peer, why);
  s.link->close(why);
  sessions_.erase(s.id);
}

}  // namespace vesk_sync
