/*
 * Keeps the set of change hashes seen and, per actor, the highest sequence number and the next
 * free op counter, and checks incoming batches against them. The constructor indexes the changes
 * the document returns; take_unindexed finds local changes the index lacks and records them; plan
 * orders a peer's batch by its dependencies and validates it against the actor states without
 * changing the index, so applied changes enter it only through add.
 */
#include "vesk_sync/history_index.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace vesk_sync {

HistoryIndex::HistoryIndex(crdt::Document& doc) {
  std::vector<crdt::Change> all = doc.get_changes({});
  known_.reserve(all.size());
  for (const crdt::Change& c : all) record(c);
}

HashBloom HistoryIndex::bloom() const {
  HashBloom bloom(known_.size());
  for (const crdt::ChangeHash& h : known_) bloom.add(h);
  return bloom;
}

void HistoryIndex::record(const crdt::Change& change) {
  // A hash seen before changes nothing. next_op is the end of the op range: start_op 10 with 3 ops
  // gives 13.
  if (!known_.insert(change.hash()).second) return;
  ActorState& actor = actors_[change.actor()];
  actor.seq = std::max(actor.seq, change.seq());
  actor.next_op = std::max(actor.next_op, change.start_op() + change.op_count());
}

void HistoryIndex::add(std::span<const crdt::Change> changes) {
  for (const crdt::Change& c : changes) record(c);
}

std::vector<crdt::Change> HistoryIndex::take_unindexed(crdt::Document& doc) {
  std::vector<crdt::Change> out;
  HashSet seen;
  // Depth first from each new head: a change is emitted after all of its dependencies.
  struct Step {
    crdt::Change change;
    bool expanded;
  };
  std::vector<Step> stack;
  for (const crdt::ChangeHash& head : doc.get_heads()) {
    // seen keeps a change reached from two heads or two dependents from being pushed twice; the
    // walk stops at known changes and skips a hash the document cannot return.
    if (known_.contains(head) || !seen.insert(head).second) continue;
    if (std::optional<crdt::Change> c = doc.get_change(head)) stack.push_back({*c, false});
    while (!stack.empty()) {
      Step& top = stack.back();
      if (top.expanded) {
        out.push_back(std::move(top.change));
        stack.pop_back();
        continue;
      }
      top.expanded = true;
      // Copied before pushing, because push_back can reallocate the stack and leave top dangling.
      const std::vector<crdt::ChangeHash> deps = top.change.deps();
      for (const crdt::ChangeHash& d : deps) {
        if (known_.contains(d) || !seen.insert(d).second) continue;
        if (std::optional<crdt::Change> c = doc.get_change(d)) stack.push_back({*c, false});
      }
    }
  }
  // Recorded at once, so the next call returns only changes made after this one.
  add(out);
  return out;
}

std::optional<HistoryIndex::Plan> HistoryIndex::plan(std::span<const crdt::Change> changes,
                                                     std::string& error) const {
  Plan plan;
  // The candidates, once each, in the order given.
  std::vector<const crdt::Change*> pending;
  std::unordered_map<crdt::ChangeHash, std::size_t, ChangeHashHasher> index_of;
  for (const crdt::Change& c : changes) {
    // Known changes and repeats within the batch are dropped; the first copy is kept.
    if (known_.contains(c.hash()) || index_of.contains(c.hash())) continue;
    index_of.emplace(c.hash(), pending.size());
    pending.push_back(&c);
  }

  // Kahn's order over the dependencies inside the batch; a change that needs something
  // neither here nor in the batch waits, and so does everything that needs it.
  std::vector<std::size_t> unmet(pending.size(), 0);
  std::vector<bool> blocked(pending.size(), false);
  std::vector<std::vector<std::size_t>> dependents(pending.size());
  HashSet missing;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    for (const crdt::ChangeHash& d : pending[i]->deps()) {
      if (known_.contains(d)) continue;
      if (auto it = index_of.find(d); it != index_of.end()) {
        dependents[it->second].push_back(i);
        ++unmet[i];
      } else {
        // A dependency neither known nor in the batch blocks the change and is reported in
        // missing; its dependents never reach zero unmet, so they end up waiting too.
        blocked[i] = true;
        missing.insert(d);
      }
    }
  }

  // overlay copies an actor's state on first use, so later changes of the same actor in the batch
  // are checked against earlier ones without touching actors_.
  Actors overlay;
  auto actor_state = [&](const crdt::ActorId& actor) -> ActorState& {
    if (auto it = overlay.find(actor); it != overlay.end()) return it->second;
    auto known = actors_.find(actor);
    return overlay.emplace(actor, known == actors_.end() ? ActorState{} : known->second)
        .first->second;
  };

  std::deque<std::size_t> ready;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (unmet[i] == 0 && !blocked[i]) ready.push_back(i);
  }
  std::vector<bool> placed(pending.size(), false);
  while (!ready.empty()) {
    const std::size_t i = ready.front();
    ready.pop_front();
    const crdt::Change& c = *pending[i];
    ActorState& actor = actor_state(c.actor());
    // Sequence numbers go up by exactly one: after seq 4 only 5 is accepted, and any break rejects
    // the whole batch.
    if (c.seq() != actor.seq + 1) {
      error = "change " + c.hash().to_hex() + " of actor " + c.actor().to_hex() +
              " has sequence number " + std::to_string(c.seq()) + " where " +
              std::to_string(actor.seq + 1) + " comes next";
      return std::nullopt;
    }
    // An actor's first change is not checked; later ones must start at or after next_op, so with
    // next_op 13 a start_op of 12 is refused.
    if (actor.seq > 0 && c.start_op() < actor.next_op) {
      error = "change " + c.hash().to_hex() + " reuses op counters of its actor";
      return std::nullopt;
    }
    actor.seq = c.seq();
    actor.next_op = c.start_op() + c.op_count();
    placed[i] = true;
    plan.ready.push_back(c);
    for (std::size_t d : dependents[i]) {
      if (--unmet[d] == 0 && !blocked[d]) ready.push_back(d);
    }
  }
  // Unplaced changes keep the batch's order; missing comes out sorted, each hash once.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (!placed[i]) plan.waiting.push_back(*pending[i]);
  }
  plan.missing.assign(missing.begin(), missing.end());
  std::sort(plan.missing.begin(), plan.missing.end());
  return plan;
}

}  // namespace vesk_sync
