// History bookkeeping and the application of changes from other replicas.
#include <algorithm>
#include <unordered_map>

#include "doc_impl.hpp"

namespace crdt {

using detail::Action;
using detail::DecodedOp;
using detail::Item;
using detail::Kind;
using detail::Object;
using detail::OpId;
using detail::Pos;
using detail::Seq;
using detail::Slot;
using detail::Val;
using detail::ValueOp;

// heads_ holds the history positions of changes that no later change depends on. The hashes are
// sorted, so two replicas with the same history return the same list whatever order the changes
// arrived in.
std::vector<ChangeHash> Document::Impl::heads() const {
  std::vector<ChangeHash> out;
  out.reserve(heads_.size());
  for (std::uint32_t i : heads_) out.push_back(history_.hash(i));
  std::sort(out.begin(), out.end());
  return out;
}

// Rebuilds a change from its stored record. Actor numbers map back to ActorIds through actors_,
// and each dependency is found by subtracting its distance from this position; for example, at 10
// with back 3 the dependency is at 7. The hash already held for this position is handed along with
// the header.
Change Document::Impl::make_change(std::uint32_t at, const detail::Record& rec) const {
  std::vector<ActorId> actors;
  actors.reserve(rec.actors.size());
  for (std::uint32_t a : rec.actors) actors.push_back(actors_[a]);
  std::vector<ChangeHash> deps;
  deps.reserve(rec.back.size());
  for (std::uint64_t b : rec.back)
    deps.push_back(history_.hash(at - static_cast<std::uint32_t>(b)));
  detail::ChangeHeader h{deps, actors, rec.seq, rec.start_op, rec.time, rec.message, rec.op_count};
  return Change(detail::rebuild_change(h, rec.columns, &history_.hash(at)));
}

// visit_records starts at `position`, and the callback returns false after the first record, so
// only that one is rebuilt. `position` must be a position in the history.
Change Document::Impl::change_at(std::uint32_t position) const {
  std::optional<Change> found;
  history_.visit_records(
      position, [&](std::uint32_t at, std::span<const std::uint8_t>, const detail::Record& rec) {
        found.emplace(make_change(at, rec));
        return false;
      });
  return std::move(*found);
}

// Marks every change reachable from `since` through dependencies, including the `since` changes
// themselves; hashes not in the history are ignored. Every unmarked change is then returned in
// history order. Dependencies always sit at earlier positions, so each change comes after those it
// depends on. Example: for a chain 0←1←2 and since = {hash of 1}, positions 0 and 1 are known and
// only change 2 is returned. An empty `since` returns the whole history.
std::vector<Change> Document::Impl::changes_since(std::span<const ChangeHash> since) const {
  std::vector<bool> known(history_.size(), false);
  std::vector<std::uint32_t> stack;
  for (const ChangeHash& h : since) {
    if (auto i = history_.find(h)) stack.push_back(*i);
  }
  while (!stack.empty()) {
    std::uint32_t i = stack.back();
    stack.pop_back();
    // A change reachable along two paths is expanded only once.
    if (known[i]) continue;
    known[i] = true;
    for (std::uint32_t d : history_.deps(i)) {
      if (!known[d]) stack.push_back(d);
    }
  }
  std::vector<Change> out;
  // The known prefix is skipped: the visit starts at the first unknown position.
  auto first = std::find(known.begin(), known.end(), false);
  if (first == known.end()) return out;
  history_.visit_records(
      static_cast<std::uint32_t>(first - known.begin()),
      [&](std::uint32_t at, std::span<const std::uint8_t>, const detail::Record& rec) {
        if (!known[at]) out.push_back(make_change(at, rec));
        return true;
      });
  return out;
}

// nullopt for a hash not in the history; waiting changes are not searched.
std::optional<Change> Document::Impl::change_by_hash(const ChangeHash& hash) const {
  auto i = history_.find(hash);
  if (!i) return std::nullopt;
  return change_at(*i);
}

// Lists the dependencies of waiting changes that are neither in the history nor waiting
// themselves, sorted and without duplicates. These are the changes the document still needs from
// elsewhere.
std::vector<ChangeHash> Document::Impl::missing_deps() const {
  std::vector<ChangeHash> out;
  for (const Change& c : waiting_) {
    for (const ChangeHash& d : c.deps()) {
      bool waiting_has = std::any_of(waiting_.begin(), waiting_.end(),
                                     [&](const Change& w) { return w.hash() == d; });
      if (!history_.contains(d) && !waiting_has) out.push_back(d);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Called right after history_.append, so history_.size() - 1 is the new change's position. Heads
// that the new change depends on stop being heads. by_actor_ must already have an entry for
// `actor`.
void Document::Impl::record_position(std::uint32_t actor, std::uint64_t start_op,
                                     std::uint64_t op_count, std::span<const std::uint32_t> deps) {
  std::erase_if(heads_, [&](std::uint32_t h) {
    return std::find(deps.begin(), deps.end(), h) != deps.end();
  });
  heads_.push_back(history_.size() - 1);
  ActorLog& log = by_actor_[actor];
  ++log.changes;
  // For example, start_op 5 with 3 ops gives end_op 8; check_sequence then refuses a next change
  // from this actor that starts below 8.
  log.end_op = start_op + op_count;
  total_ops_ += op_count;
}

// Turns a change's fields into a record with actor table numbers and dependencies stored as
// distances back. For example, a change at index 12 that depends on position 9 stores 3. Every
// dependency must already be in the history; try_apply checks this before calling.
void Document::Impl::record(const detail::ChangeData& data, std::uint32_t actor) {
  auto index = history_.size();
  detail::Record rec;
  rec.actors.reserve(data.actors.size());
  for (const ActorId& a : data.actors) rec.actors.push_back(intern_actor(a));
  std::vector<std::uint32_t> deps;
  deps.reserve(data.deps.size());
  for (const ChangeHash& d : data.deps) {
    std::uint32_t at = *history_.find(d);
    deps.push_back(at);
    rec.back.push_back(index - at);
  }
  rec.seq = data.seq;
  rec.start_op = data.start_op;
  rec.time = data.time;
  rec.message = data.message;
  rec.op_count = data.op_count;
  for (std::size_t c = 0; c < detail::kColumnCount; ++c) rec.columns[c] = data.column(c);
  scratch_.clear();
  detail::write_record(scratch_, rec);
  history_.append(data.hash, deps, scratch_);
  record_position(actor, data.start_op, data.op_count, deps);
}

// seq must be exactly one more than the actor's change count. With 4 changes recorded, seq 5
// passes, seq 4 or lower is a reuse, and seq 6 or higher means an earlier change is missing. Start
// ops must not fall below the previous change's end; an actor's first change may start anywhere.
Status Document::Impl::check_sequence(std::uint32_t actor, std::uint64_t seq,
                                      std::uint64_t start_op) const {
  const ActorLog& log = by_actor_[actor];
  if (seq != log.changes + 1) {
    return Error{ErrorCode::InvalidChange, seq <= log.changes
                                               ? "sequence number reused by a different change"
                                               : "an earlier change of the actor is missing"};
  }
  if (log.changes > 0 && start_op < log.end_op) {
    return Error{ErrorCode::InvalidChange, "op counters overlap the actor's previous change"};
  }
  return {};
}

// The order of the checks matters. A change already held is Duplicate even when its dependencies
// are gone from view. Any unknown dependency makes it wait. The sequence is checked before any op
// is applied, so a refused change leaves the document untouched. Ops are applied before the change
// is recorded.
Result<Document::Impl::Ready> Document::Impl::try_apply(const Change& change) {
  if (history_.contains(change.hash())) return Ready::Duplicate;
  for (const ChangeHash& d : change.deps()) {
    if (!history_.contains(d)) return Ready::Waiting;
  }
  const auto& data = change.data();
  // The first actor of a change is its author.
  std::uint32_t actor = intern_actor(data.actors[0]);
  Status seq_ok = check_sequence(actor, data.seq, data.start_op);
  if (!seq_ok) return seq_ok.error();
  apply_ops(data);
  record(data, actor);
  return Ready::Applied;
}

// Passes over the waiting list repeat until one pass applies nothing, because each applied change
// can unblock others. For example, if B waits on A and A comes later in the list, the first pass
// applies A and the next applies B. Duplicates and failures also leave the list; only the first
// error is kept in `status`.
void Document::Impl::drain_waiting(Status& status) {
  bool progress = true;
  while (progress && !waiting_.empty()) {
    progress = false;
    for (std::size_t i = 0; i < waiting_.size();) {
      auto r = try_apply(waiting_[i]);
      if (r && *r == Ready::Waiting) {
        ++i;
        continue;
      }
      if (!r && status) status = r.error();
      if (r && *r == Ready::Applied) progress = true;
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// A failing change does not stop the rest: every change is tried, and the first error is returned.
// A waiting change is queued only once, by hash, and every applied change retries the queue.
Status Document::Impl::apply_changes(std::span<const Change> changes) {
  Status status;
  for (const Change& c : changes) {
    auto r = try_apply(c);
    if (!r) {
      if (status) status = r.error();
      continue;
    }
    if (*r == Ready::Waiting) {
      bool already = std::any_of(waiting_.begin(), waiting_.end(),
                                 [&](const Change& w) { return w.hash() == c.hash(); });
      if (!already) waiting_.push_back(c);
    } else if (*r == Ready::Applied && !waiting_.empty()) {
      drain_waiting(status);
    }
  }
  if (arena_.wants_compaction()) compact_arena();
  return status;
}

// ---- applying ops

void Document::Impl::apply_ops(const detail::ChangeData& data) {
  // Op actor fields are indexes into the change's own actor list and are translated to this
  // document's numbers here. An op's own id is always the author's. Only sequence ops carry an
  // element id; map ops carry a key instead.
  std::vector<std::uint32_t> actor_map;
  actor_map.reserve(data.actors.size());
  for (const ActorId& a : data.actors) actor_map.push_back(intern_actor(a));
  detail::ChangeOpReader reader(data);
  DecodedOp op;
  while (reader.next(op)) {
    op.id.actor = actor_map[0];
    op.obj.actor = actor_map[op.obj.actor];
    if (!op.map_key) op.elem.actor = actor_map[op.elem.actor];
    for (OpId& p : op.pred) p.actor = actor_map[p.actor];
    apply_op(op);
  }
  // For example, start_op 10 with 4 ops gives a highest op counter of 13.
  if (data.op_count > 0) max_op_ = std::max(max_op_, data.start_op + data.op_count - 1);
}

// Ops that make no sense here (unknown object, wrong kind) are skipped: every replica
// skips them alike, so they still converge.
void Document::Impl::apply_op(DecodedOp& op) {
  // Map-key ops act only on maps, and element ops only on lists and texts; every other pairing is
  // dropped.
  std::uint32_t o = object_at(op.obj);
  if (o == kNone) return;
  if (op.map_key) {
    if (objects_[o].type == ObjType::Map) apply_map_op(o, op);
  } else if (objects_[o].type != ObjType::Map) {
    apply_seq_op(o, op);
  }
}

// Values are kept ascending by op id, so the winner is last. Delete drops the values the op names
// as predecessors. Increment adds to predecessor counters with unsigned arithmetic, so a negative
// amount subtracts. A put or make drops its predecessors and inserts the new value before the
// first id that orders above it, so a concurrent put that orders lower does not become the winner.
bool Document::Impl::apply_to_values(std::uint32_t holder, std::vector<ValueOp>& values,
                                     DecodedOp& op) {
  auto in_pred = [&](const ValueOp& v) {
    return std::find(op.pred.begin(), op.pred.end(), v.id) != op.pred.end();
  };
  switch (op.action) {
    case Action::Delete:
      std::erase_if(values, in_pred);
      return true;
    case Action::Increment: {
      std::int64_t by = detail::decode_increment(op.value);
      for (ValueOp& v : values) {
        if (v.value.kind() == Kind::Counter && in_pred(v)) {
          v.value.bits += static_cast<std::uint64_t>(by);
        }
      }
      return true;
    }
    default: {
      auto made = detail::made_type(op.action);
      // This check comes before anything is erased or created, so a refused op leaves `values` as
      // it was.
      if (made && object_at(op.id) != kNone) return false;  // an object id used twice: malformed
      std::erase_if(values, in_pred);
      Val v = made ? Val::of_object(*made, create_object(op.id, *made, holder))
                   : detail::store_encoded(op.value, arena_);
      auto ord = order();
      auto at = std::find_if(values.begin(), values.end(),
                             [&](const ValueOp& x) { return ord.less(op.id, x.id); });
      values.insert(at, ValueOp{op.id, v});
      return true;
    }
  }
}

// before_ and after_ are member buffers reused across ops; set_values gets both so it can tell
// which values went and which came.
void Document::Impl::apply_map_op(std::uint32_t o, DecodedOp& op) {
  std::uint32_t key = keys_.intern(op.key);
  if (key == detail::KeyTable::kNone) return;  // more distinct keys than a document holds
  Slot slot{o, true, key, {}};
  values_of(slot, before_);
  after_ = before_;
  if (apply_to_values(o, after_, op)) set_values(slot, before_, after_);
}

void Document::Impl::apply_seq_op(std::uint32_t o, DecodedOp& op) {
  Seq seq = objects_[o].seq();
  if (op.insert) {
    Pos at = seq.begin();
    // Counter 0 means insert at the start; an insert after an element this document does not hold
    // is dropped.
    if (op.elem.counter != 0) {
      Pos ref = seq.find_id(op.elem);
      if (!ref.leaf) return;
      at = Seq::after(ref);
    }
    // Concurrent inserts at the same place: the greater op id goes first. Past one element
    // of an item that goes first, the rest of the item (greater counters) does too.
    if (at.leaf) {
      detail::OpOrder ord = order();
      for (;;) {
        Pos p = Seq::normalized(at);
        if (p.slot >= p.leaf->n || !ord.less(op.id, p.id())) break;
        at = {p.leaf, p.slot + 1, 0};
      }
    }
    // A put of exactly one code point into a text is stored as a run character with its bytes in
    // the arena, not as an element with a value list. A longer or invalid string takes the general
    // path below.
    if (objects_[o].type == ObjType::Text && op.action == Action::Put &&
        op.value.code == detail::ValueCode::String) {
      std::string_view s(reinterpret_cast<const char*>(op.value.raw.data()), op.value.raw.size());
      std::vector<char32_t> cps;
      if (detail::decode_utf8(s, cps) && cps.size() == 1) {
        auto [ref, where] = arena_.reserve(s.size());
        std::memcpy(where, s.data(), s.size());
        seq.insert(
            at,
            Item{op.id.counter, ref, op.id.actor, 1, detail::make_tag(Kind::Run), Item::kVisible},
            arena_);
        touch(o);
        return;
      }
    }
    // A new element overwrites nothing, so its predecessors are cleared, and after_ ends up
    // holding just the new value.
    op.pred.clear();
    after_.clear();
    if (!apply_to_values(o, after_, op)) return;
    const Val& v = after_.back().value;
    Pos made =
        seq.insert(at, Item{op.id.counter, v.bits, op.id.actor, 1, v.tag, Item::kVisible}, arena_);
    Slot slot{o, false, 0, made};
    // The element did not exist before, so there are no earlier values.
    before_.clear();
    set_values(slot, before_, after_);
    return;
  }

  Pos at = seq.find_id(op.elem);
  if (!at.leaf) return;
  // A run character has no value list. A delete hides it only when the op names it as a
  // predecessor and it is still visible. An increment has no counter to act on. Any other op first
  // turns it into an element of its own.
  if (at.item().is_run()) {
    bool pred_hits = std::find(op.pred.begin(), op.pred.end(), at.id()) != op.pred.end();
    if (op.action == Action::Delete) {
      if (pred_hits && at.item().visible()) {
        seq.hide(at, arena_);
        touch(o);
      }
      return;
    }
    if (op.action == Action::Increment) return;
    // An overwrite of a plain character: an element of its own first.
    at = element_at(o, at);
  }
  Slot slot{o, false, 0, at};
  values_of(slot, before_);
  after_ = before_;
  if (apply_to_values(o, after_, op)) set_values(slot, before_, after_);
}

}  // namespace crdt
