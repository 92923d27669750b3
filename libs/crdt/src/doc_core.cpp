// Actors, objects, the values of keys and elements, stamps, reads of stored values, and
// committing the open transaction.
#include <algorithm>
#include <chrono>

#include <text_bytes/utf8.hpp>

#include "doc_impl.hpp"

namespace crdt {

using detail::Entry;
using detail::Item;
using detail::Kind;
using detail::Object;
using detail::OpId;
using detail::Pos;
using detail::Seq;
using detail::Slot;
using detail::Val;
using detail::ValueOp;

namespace detail {

// Decoding stops at the first bad sequence and returns false. The code points read before it stay
// in `out`, because each is pushed only after next_code_point succeeds.
bool decode_utf8(std::string_view text, std::vector<char32_t>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  for (char32_t cp; p < end; out.push_back(cp)) {
    if (!text_bytes::next_code_point(p, end, cp)) return false;
  }
  return true;
}

std::string_view entry_key(const KeyTable* keys, const Entry* entries, std::size_t index) {
  return keys->name(entries[index].key());
}

}  // namespace detail

bool valid_text(std::string_view bytes) {
  return text_bytes::is_valid_utf8(bytes);
}

// When actor_later is set, self_ is left unassigned until take_actor interns the stored actor.
Document::Impl::Impl(ActorId actor, bool actor_later) : self_actor_(actor) {
  if (!actor_later) self_ = intern_actor(actor);
}

void Document::Impl::take_actor() {
  self_ = intern_actor(self_actor_);
}

// Indices are dense and given in order of first sight. actors_ and by_actor_ grow together, so one
// index addresses both; with two actors known, a new one gets 2.
std::uint32_t Document::Impl::intern_actor(const ActorId& actor) {
  // Looked up first: emplace makes a node even for a key it has.
  if (auto known = actor_index_.find(actor); known != actor_index_.end()) return known->second;
  auto [it, added] = actor_index_.emplace(actor, static_cast<std::uint32_t>(actors_.size()));
  if (added) {
    actors_.push_back(actor);
    by_actor_.emplace_back();
  }
  return it->second;
}

std::optional<std::uint32_t> Document::Impl::find_actor(const ActorId& actor) const {
  auto it = actor_index_.find(actor);
  if (it == actor_index_.end()) return std::nullopt;
  return it->second;
}

// An empty id is rejected before anything changes. Otherwise the open transaction is committed,
// with an empty message and the current time, while self_ still names the old actor, so its ops
// keep that actor.
Status Document::Impl::set_actor(ActorId actor) {
  if (actor.empty()) return Error{ErrorCode::InvalidActor, "actor id is empty"};
  commit({}, std::nullopt);
  self_ = intern_actor(actor);
  self_actor_ = actor;
  return {};
}

// ---- objects

std::uint32_t Document::Impl::find_object(const ObjId& id) const {
  // The cache is direct-mapped on counter modulo kObjectCacheSize, and a hit needs both counter
  // and actor to match. A miss that resolves replaces the slot, while an unknown actor or object
  // returns kNone and leaves the slot alone.
  if (id.is_root()) return 0;
  CachedObject& slot = object_cache_[id.counter % kObjectCacheSize];
  if (slot.counter == id.counter && slot.actor == id.actor) return slot.object;
  auto actor = find_actor(id.actor);
  if (!actor) return kNone;
  std::uint32_t found = object_at(OpId{id.counter, *actor});
  if (found != kNone) slot = CachedObject{id.counter, id.actor, found};
  return found;
}

// Called from const reads, it fills the cache slot unless that slot already holds this id.
void Document::Impl::remember_object(const ObjId& id, std::uint32_t object) const {
  CachedObject& slot = object_cache_[id.counter % kObjectCacheSize];
  if (slot.counter == id.counter && slot.actor == id.actor) return;
  slot = CachedObject{id.counter, id.actor, object};
}

std::uint32_t Document::Impl::create_object(OpId id, ObjType type, std::uint32_t holder) {
  std::uint32_t made = objects_.add(id, type, holder, 0);
  // Empties the slot the new id maps to, dropping whatever entry it held there.
  object_cache_[id.counter % kObjectCacheSize] = CachedObject{};
  touch(made);
  return made;
}

ObjId Document::Impl::public_id(OpId id) const {
  // Counter 0 is reserved for the root.
  if (id.counter == 0) return ROOT;
  return ObjId{id.counter, actors_[id.actor]};
}

// clock_ advances only when a read has stamped since the last write, so writes with no read
// between them share a stamp. Once the log holds 2 * kWrittenKept entries, only the newest
// kWrittenKept are kept, and written_floor_ remembers the stamp of the last one dropped.
void Document::Impl::touch(std::uint32_t object) {
  if (stamp_read_) {
    ++clock_;
    stamp_read_ = false;
  }
  // Holders are stamped on the way up and not noted: only what was written itself is.
  if (written_.empty() || written_.back().object != object || written_.back().stamp != clock_) {
    if (written_.size() >= 2 * kWrittenKept) {
      const auto cut = written_.end() - static_cast<std::ptrdiff_t>(kWrittenKept);
      written_floor_ = (cut - 1)->stamp;
      written_.erase(written_.begin(), cut);
    }
    written_.push_back({clock_, object});
  }
  // Walks up through the parents and stops at the root or at the first object already stamped with
  // clock_, whose ancestors were stamped on an earlier walk.
  for (std::uint32_t o = object;;) {
    Object& x = objects_[o];
    if (x.stamp == clock_) return;
    x.stamp = clock_;
    if (o == 0) return;
    o = x.parent;
  }
}

// Returns nullopt when entries newer than `since` may have been dropped. upper_bound relies on the
// stamps in written_ never decreasing, and the result is a sorted list of object indices with no
// duplicates.
std::optional<std::vector<std::uint32_t>> Document::Impl::written_since(std::uint64_t since) const {
  if (since < written_floor_) return std::nullopt;
  auto first = std::upper_bound(written_.begin(), written_.end(), since,
                                [](std::uint64_t s, const Written& w) { return s < w.stamp; });
  std::vector<std::uint32_t> objects;
  for (auto it = first; it != written_.end(); ++it) objects.push_back(it->object);
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  return objects;
}

void Document::Impl::attached_changed(std::uint32_t object, bool attached) {
  Object& o = objects_[object];
  // Returning early here means key_index_ hears only of real changes in attachment.
  if (attached == o.attached()) return;
  o.flags = attached ? o.flags | Object::kAttached : o.flags & ~Object::kAttached;
  key_index_.attached_changed(object, attached);
}

// ---- the values of a key or element

void Document::Impl::values_of(const Slot& slot, std::vector<ValueOp>& out) const {
  // A single value is kept inline in the entry or item. When the side flag is set, every
  // concurrent value lives in side_ and the last one is the winner. An invisible item without the
  // side flag yields no values.
  out.clear();
  const Object& o = objects_[slot.object];
  if (slot.map) {
    const Entry* e = o.map().find(slot.key, keys_);
    if (!e) return;
    if (e->side()) {
      out = *side_.find_map(slot.object, slot.key);
    } else {
      out.push_back(ValueOp{e->id(o.id()), e->value()});
    }
    return;
  }
  const Item& it = slot.at.item();
  if (it.side()) {
    out = *side_.find_elem({slot.object, it.actor, it.counter});
  } else if (it.visible()) {
    out.push_back(ValueOp{it.id(), it.value()});
  }
}

// Values in `before` whose id is missing from `after` have their storage dropped. The back of each
// list is the winner.
void Document::Impl::set_values(Slot& slot, const std::vector<ValueOp>& before,
                                const std::vector<ValueOp>& after) {
  for (const ValueOp& b : before) {
    bool kept =
        std::any_of(after.begin(), after.end(), [&](const ValueOp& a) { return a.id == b.id; });
    if (!kept) detail::drop_value(b.value, arena_);
  }
  const ValueOp* old_winner = before.empty() ? nullptr : &before.back();
  const ValueOp* new_winner = after.empty() ? nullptr : &after.back();
  Object& o = objects_[slot.object];
  if (slot.map) {
    detail::MapRef map = o.map();
    Entry* e = map.find(slot.key, keys_);
    if (after.empty()) {
      if (e) {
        if (e->side()) side_.erase_map(slot.object, slot.key);
        map.erase(e);
      }
    } else {
      if (!e) e = &map.add(slot.key, keys_);
      bool in_entry = e->set(*new_winner, o.id());
      // The winner stays inline only when it is the sole value and Entry::set could hold it;
      // otherwise the whole list moves to side_.
      if (after.size() > 1 || !in_entry) {
        side_.map_values(slot.object, slot.key) = after;
        e->set_side(true);
      } else if (e->side()) {
        side_.erase_map(slot.object, slot.key);
        e->set_side(false);
      }
    }
    key_index_.value_changed(slot.object, slot.key, old_winner ? &old_winner->value : nullptr,
                             new_winner ? &new_winner->value : nullptr);
  } else {
    Item& it = slot.at.item();
    bool was = it.visible();
    detail::SideValues::ElemKey key{slot.object, it.actor, it.counter};
    // An element needs side_ when it has several values or when its winner is not the item's own
    // op, whose id the item spells.
    bool side = !after.empty() && (after.size() > 1 || new_winner->id != it.id());
    if (it.side() && !side) side_.erase_elem(key);
    if (side) side_.elem_values(key) = after;
    // With no values left, the item becomes an invisible null, and visibility_changed gets the old
    // visibility so the sequence can adjust its counts.
    if (after.empty()) {
      it.flags = 0;
      it.bits = 0;
      it.tag = detail::make_tag(Kind::Null);
    } else {
      it.bits = new_winner->value.bits;
      it.tag = new_winner->value.tag;
      it.flags = static_cast<std::uint8_t>(Item::kVisible | (side ? Item::kSide : 0));
    }
    o.seq().visibility_changed(slot.at, was);
  }
  // Attachment flips only when the winning op changes. The same winner keeps its object attached.
  bool same = old_winner && new_winner && old_winner->id == new_winner->id;
  if (old_winner && old_winner->value.is_object() && !same) {
    attached_changed(old_winner->value.object(), false);
  }
  if (new_winner && new_winner->value.is_object() && !same) {
    attached_changed(new_winner->value.object(), true);
  }
  touch(slot.object);
}

// A run holds several characters in one string. isolate splits out the character at `at`, and its
// text is then stored as a single value while the run's storage is released.
Pos Document::Impl::element_at(std::uint32_t seq, Pos at) {
  if (!at.item().is_run()) return at;
  at = objects_[seq].seq().isolate(at, arena_);
  Item& one = at.item();
  if (one.visible()) {
    Val v = detail::store_string(arena_.get(one.bits), arena_);  // one character: in place
    arena_.release(one.bits);
    one.bits = v.bits;
    one.tag = v.tag;
  } else {
    one.bits = 0;
    one.tag = detail::make_tag(Kind::Null);
  }
  return at;
}

// ---- reads

std::optional<ValueAndId> Document::Impl::read(const ValueOp& op) const {
  // Object values are returned with the id of the op that made them, and that id goes into the
  // cache so a later find_object for it hits.
  if (op.value.is_object()) {
    ObjId id = public_id(op.id);
    remember_object(id, op.value.object());
    return std::optional<ValueAndId>(std::in_place, Value(detail::object_type_of(op.value.kind())),
                                     std::move(id));
  }
  return std::optional<ValueAndId>(std::in_place, Value(detail::scalar_of(op.value, arena_)),
                                   public_id(op.id));
}

// An inline entry derives its op id from the map's id, while a side entry's winner is the last of
// its side values.
OpId Document::Impl::entry_id(std::uint32_t map, const Entry& e) const {
  if (!e.side()) return e.id(objects_[map].id());
  return side_.find_map(map, e.key())->back().id;
}

OpId Document::Impl::winner_id(std::uint32_t seq, const Item& it) const {
  if (!it.side()) return it.id();
  return side_.find_elem({seq, it.actor, it.counter})->back().id;
}

std::optional<ValueAndId> Document::Impl::read_elem(std::uint32_t seq, Pos at) const {
  const Item& it = at.item();
  if (!it.visible()) return std::nullopt;
  // Inside a run, at.offset counts characters. It becomes a byte offset, one UTF-8 character is
  // copied out, and id_at advances the run's id by the same offset.
  if (it.is_run()) {
    std::string_view bytes = arena_.get(it.bits);
    std::size_t from = detail::utf8_offset(bytes, at.offset);
    std::size_t length = 0;
    detail::utf8_at(bytes, from, &length);
    return ValueAndId{Value(ScalarValue(std::string(bytes.substr(from, length)))),
                      public_id(it.id_at(at.offset))};
  }
  return read(ValueOp{winner_id(seq, it), it.value()});
}

void Document::Impl::read_all(const std::vector<ValueOp>& values,
                              std::vector<ValueAndId>& out) const {
  // read returns a value on every path, so the dereference never sees nullopt.
  for (const auto& v : values) out.push_back(*read(v));
}

// A visible run or string is copied as text, and any other visible value is written as U+FFFC.
void Document::Impl::spell_text(const Object& text, std::string& out) const {
  const detail::Leaf* first = text.seq().first_leaf();
  // Most texts are one run of characters: one copy.
  if (first && !first->next && first->n == 1 && (*first)[0].is_run() && (*first)[0].visible()) {
    out.assign(arena_.get((*first)[0].bits));
    return;
  }
  out.clear();
  for (const detail::Leaf* leaf = first; leaf; leaf = leaf->next) {
    for (std::uint32_t i = 0; i < leaf->n; ++i) {
      const Item& it = (*leaf)[i];
      if (!it.visible()) continue;
      if (it.is_run()) {
        out.append(arena_.get(it.bits));
      } else if (detail::kind_of(it.tag) == Kind::Str) {
        out.append(detail::string_of(Val{it.bits, it.tag}, arena_));
      } else {
        text_bytes::append_utf8(out, U'\uFFFC');  // an object or non-text value in the text
      }
    }
  }
}

// ---- local writes

OpId Document::Impl::next_op_id() {
  // The first local op opens the transaction, and txn_start_ records the first counter it takes.
  // Counters come from max_op_ + 1, so each new op has the highest counter this document holds.
  if (!txn_open_) {
    txn_.begin(self_);
    txn_open_ = true;
    txn_start_ = max_op_ + 1;
  }
  return OpId{++max_op_, self_};
}

std::optional<ChangeHash> Document::Impl::commit(std::string message,
                                                 std::optional<std::int64_t> time) {
  // The transaction is closed even when it holds no ops, and both cases return nullopt without
  // recording a change.
  if (!txn_open_) return std::nullopt;
  txn_open_ = false;
  if (txn_.op_count() == 0) return std::nullopt;
  std::int64_t when = time.value_or(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
  // The change takes the current heads as its dependencies and is numbered one past this actor's
  // count of changes. A missing time defaults to the current time in seconds since the epoch.
  auto data = txn_.finish(actors_, heads(), by_actor_[self_].changes + 1, txn_start_, when,
                          std::move(message));
  record(*data, self_);
  if (arena_.wants_compaction()) compact_arena();
  return data->hash;
}

}  // namespace crdt
