#pragma once
// What the replicated document holds, as replication needs to know it quickly: every change
// hash, and for each actor how far its sequence has come. Kept beside the document on the
// main thread.
//
// It lets a batch from a peer be checked whole before any of it is applied: the document's
// apply takes what it can and leaves the rest, so a batch that contradicts the history would
// leave the document half changed. The check follows the document's own rules for a change
// whose dependencies are present: a hash already known is a duplicate, otherwise the change
// must carry its actor's next sequence number and start at or after the actor's last op.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "crdt/document.hpp"
#include "vesk_sync/bloom.hpp"

namespace vesk_sync {

struct ChangeHashHasher {
  std::size_t operator()(const crdt::ChangeHash& h) const {
    std::size_t v = 0;
    std::memcpy(&v, h.bytes.data(), sizeof v);
    return v;
  }
};
using HashSet = std::unordered_set<crdt::ChangeHash, ChangeHashHasher>;

class HistoryIndex {
 public:
  // Indexes every change of the document.
  explicit HistoryIndex(crdt::Document& doc);

  bool has(const crdt::ChangeHash& hash) const { return known_.contains(hash); }
  std::size_t size() const { return known_.size(); }
  HashBloom bloom() const;

  // The document's changes that are not indexed yet (written locally since the last call),
  // in causal order; they are indexed now.
  std::vector<crdt::Change> take_unindexed(crdt::Document& doc);

  // How changes from a peer fit the history.
  struct Plan {
    std::vector<crdt::Change> ready;        // in an order the document can apply
    std::vector<crdt::Change> waiting;      // their dependencies are not here yet
    std::vector<crdt::ChangeHash> missing;  // those dependencies, sorted, once each
  };
  // Known changes are dropped. None when a change contradicts the history, with why in
  // `error`; nothing is indexed either way.
  std::optional<Plan> plan(std::span<const crdt::Change> changes, std::string& error) const;
  // Records changes that were applied to the document.
  void add(std::span<const crdt::Change> changes);

 private:
  struct ActorState {
    std::uint64_t seq = 0;      // changes of the actor so far
    std::uint64_t next_op = 0;  // the counter after its last change's ops
  };
  struct ActorHasher {
    std::size_t operator()(const crdt::ActorId& a) const {
      auto b = a.bytes();
      return std::hash<std::string_view>()(
          std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
  };
  using Actors = std::unordered_map<crdt::ActorId, ActorState, ActorHasher>;

  void record(const crdt::Change& change);

  HashSet known_;
  Actors actors_;
};

}  // namespace vesk_sync
