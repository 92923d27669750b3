// The public Document writes: every local write records its op in the open transaction and
// changes the state through Impl::set_values (or, for text characters, the sequence).
#include <text_bytes/utf8.hpp>

#include "doc_impl.hpp"

namespace crdt {

using detail::Action;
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

namespace {

constexpr std::uint32_t kNone = Document::Impl::kNone;

Error no_object() {
  return Error{ErrorCode::NoSuchObject, "no such object"};
}
Error wrong_type(std::string_view what) {
  return Error{ErrorCode::WrongObjectType, std::string(what)};
}
Error out_of_range() {
  return Error{ErrorCode::IndexOutOfRange, "index out of range"};
}

// The ids of a slot's current values become the predecessors of the op that replaces them.
std::vector<OpId> ids_of(const std::vector<ValueOp>& values) {
  std::vector<OpId> ids;
  ids.reserve(values.size());
  for (const auto& v : values) ids.push_back(v.id);
  return ids;
}

// What a write puts: a scalar (stored, and as the change records it) or a new object.
struct NewValue {
  // A non-null scalar means the write puts that scalar; a null one means an object of type is
  // created.
  const ScalarValue* scalar = nullptr;
  ObjType type = ObjType::Map;  // when no scalar
};

Action action_of(const NewValue& v) {
  // Scalars use Put; objects use the make action for their type.
  return v.scalar ? Action::Put : detail::make_action(v.type);
}

// The op's value in the transaction's columns and in the state; an object is made here,
// under the op's id, held by `holder`.
Val make_value(Document::Impl& d, OpId id, const NewValue& v, std::uint32_t holder,
               std::uint64_t& meta) {
  // The shared scratch buffer is cleared so the transaction receives only this op's encoded bytes.
  // Objects leave it empty and meta 0. The object is created under the op's own id, which is why
  // put_object can return public_id of that id.
  auto& raw = d.scratch();
  raw.clear();
  meta = 0;
  if (!v.scalar) return Val::of_object(v.type, d.create_object(id, v.type, holder));
  // encode_value fills scratch with the change's value bytes and returns their meta word.
  // store_scalar gives the form kept in the state.
  meta = detail::encode_value(*v.scalar, raw);
  return detail::store_scalar(*v.scalar, d.arena());
}

// Replaces the values of a map key with one new op; returns its id.
OpId write_map(Document::Impl& d, std::uint32_t map, std::uint32_t key, const NewValue& value) {
  // Every value now at the key becomes a predecessor, so one write supersedes all conflicting
  // values. before() and after() are buffers owned by Impl and reused by every write.
  Slot slot{map, true, key, {}};
  d.values_of(slot, d.before());
  std::vector<OpId> pred = ids_of(d.before());
  OpId id = d.next_op_id();
  std::uint64_t meta;
  Val v = make_value(d, id, value, map, meta);
  // A map op is addressed by key name, with an empty element id and the insert flag false.
  d.txn().add(d.obj(map).id(), true, d.keys().name(key), {}, false, action_of(value), meta,
              d.scratch(), pred);
  d.after().assign(1, ValueOp{id, v});
  d.set_values(slot, d.before(), d.after());
  return id;
}

// Replaces the values of a list element with one new op.
OpId write_elem(Document::Impl& d, std::uint32_t list, Pos at, const NewValue& value) {
  at = d.element_at(list, at);
  Slot slot{list, false, 0, at};
  d.values_of(slot, d.before());
  std::vector<OpId> pred = ids_of(d.before());
  OpId id = d.next_op_id();
  std::uint64_t meta;
  Val v = make_value(d, id, value, list, meta);
  // An element op names its target by the item's id, not by its index.
  d.txn().add(d.obj(list).id(), false, {}, at.item().id(), false, action_of(value), meta,
              d.scratch(), pred);
  d.after().assign(1, ValueOp{id, v});
  d.set_values(slot, d.before(), d.after());
  return id;
}

OpId insert_elem(Document::Impl& d, std::uint32_t list, std::size_t index, const NewValue& value) {
  Seq seq = d.obj(list).seq();
  Pos at = seq.begin();
  OpId ref{};
  // Index 0 inserts at the front with an empty reference id. Otherwise the new item goes after the
  // visible element at index - 1 and references its id; index 2 goes after element 1. A new
  // element has no predecessors.
  if (index > 0) {
    Pos before = seq.find_visible(index - 1);
    ref = before.id();
    at = Seq::after(before);
  }
  OpId id = d.next_op_id();
  std::uint64_t meta;
  Val v = make_value(d, id, value, list, meta);
  d.txn().add(d.obj(list).id(), false, {}, ref, true, action_of(value), meta, d.scratch(), {});
  Pos made = d.obj(list).seq().insert(
      at, Item{id.counter, v.bits, id.actor, 1, v.tag, Item::kVisible}, d.arena());
  Slot slot{list, false, 0, made};
  d.before().clear();
  d.after().assign(1, ValueOp{id, v});
  d.set_values(slot, d.before(), d.after());
  return id;
}

void delete_elem(Document::Impl& d, std::uint32_t seq, Pos at) {
  // A character in a run is deleted by hiding it and touching the object. Its own id is both the
  // op's target and its only predecessor.
  if (at.item().is_run()) {
    OpId pred = at.id();
    // next_op_id is still called, so the delete takes an op number like every other write.
    d.next_op_id();
    d.txn().add(d.obj(seq).id(), false, {}, pred, false, Action::Delete, 0, {},
                std::span(&pred, 1));
    d.obj(seq).seq().hide(at, d.arena());
    d.touch(seq);
    return;
  }
  Slot slot{seq, false, 0, at};
  // For a non-run element, every current value is a predecessor, and the after list is empty.
  d.values_of(slot, d.before());
  std::vector<OpId> pred = ids_of(d.before());
  d.next_op_id();
  d.txn().add(d.obj(seq).id(), false, {}, at.item().id(), false, Action::Delete, 0, {}, pred);
  d.after().clear();
  d.set_values(slot, d.before(), d.after());
}

// Adds `by` to every counter among a slot's values; the winner must be one.
Status increment_slot(Document::Impl& d, Slot slot, OpId target, bool map_key, std::string_view key,
                      std::int64_t by) {
  d.values_of(slot, d.before());
  // The last value gathered is taken as the winner. An empty slot, or a winner that is not a
  // counter, fails with NotACounter.
  if (d.before().empty()) return Error{ErrorCode::NotACounter, "no value"};
  auto is_counter = [](const ValueOp& v) { return v.value.kind() == Kind::Counter; };
  if (!is_counter(d.before().back())) return Error{ErrorCode::NotACounter, "not a counter"};
  std::vector<OpId> pred;
  for (const auto& v : d.before()) {
    // Only counter values become predecessors; non-counter conflicts are left as they are.
    if (is_counter(v)) pred.push_back(v.id);
  }
  d.next_op_id();
  auto& raw = d.scratch();
  raw.clear();
  std::uint64_t meta = detail::encode_value(ScalarValue(by), raw);
  d.txn().add(d.obj(slot.object).id(), map_key, key, target, false, Action::Increment, meta, raw,
              pred);
  // after() starts as a copy of before(), and each counter rises by `by` in unsigned arithmetic,
  // so a negative step subtracts: 5 with by -2 gives 3.
  d.after() = d.before();
  for (auto& v : d.after()) {
    if (is_counter(v)) v.value.bits += static_cast<std::uint64_t>(by);
  }
  d.set_values(slot, d.before(), d.after());
  return {};
}

Result<std::uint32_t> map_for_write(Document::Impl& d, const ObjId& map, const char* what) {
  std::uint32_t o = d.find_object(map);
  if (o == kNone) return no_object();
  if (d.obj(o).type != ObjType::Map) return wrong_type(what);
  return o;
}

Result<std::uint32_t> key_for_write(Document::Impl& d, std::string_view key) {
  // intern adds a key seen for the first time and returns kNone when no more keys fit.
  std::uint32_t k = d.keys().intern(key);
  if (k == detail::KeyTable::kNone) {
    return Error{ErrorCode::IndexOutOfRange, "too many distinct map keys"};
  }
  return k;
}

Result<std::uint32_t> list_at(Document::Impl& d, const ObjId& list, std::size_t index,
                              std::size_t limit_extra) {
  std::uint32_t o = d.find_object(list);
  if (o == kNone) return no_object();
  if (d.obj(o).type != ObjType::List) return wrong_type("needs a list");
  // limit_extra 1 lets an insert take index == visible, appending; put and increment pass 0. With
  // 3 elements, insert at 3 passes and put at 3 is out of range.
  if (index >= d.obj(o).seq().visible() + limit_extra) return out_of_range();
  return o;
}

}  // namespace

// ---- map writes

Status Document::put(const ObjId& map, std::string_view key, ScalarValue value) {
  auto o = map_for_write(*impl_, map, "put by key needs a map");
  if (!o) return o.error();
  auto k = key_for_write(*impl_, key);
  if (!k) return k.error();
  write_map(*impl_, *o, *k, NewValue{&value});
  return {};
}

Result<ObjId> Document::put_object(const ObjId& map, std::string_view key, ObjType type) {
  auto o = map_for_write(*impl_, map, "put by key needs a map");
  if (!o) return o.error();
  auto k = key_for_write(*impl_, key);
  if (!k) return k.error();
  OpId id = write_map(*impl_, *o, *k, NewValue{nullptr, type});
  // The new object's public id comes from the op id that made it.
  return impl_->public_id(id);
}

Status Document::remove(const ObjId& map, std::string_view key) {
  auto o = map_for_write(*impl_, map, "remove by key needs a map");
  if (!o) return o.error();
  // find is used instead of intern, so removing a key never seen adds nothing to the key table. An
  // unknown key, or one with no values, succeeds without recording an op.
  std::uint32_t k = impl_->keys().find(key);
  if (k == detail::KeyTable::kNone) return {};
  Slot slot{*o, true, k, {}};
  impl_->values_of(slot, impl_->before());
  if (impl_->before().empty()) return {};
  std::vector<OpId> pred = ids_of(impl_->before());
  impl_->next_op_id();
  impl_->txn().add(impl_->obj(*o).id(), true, key, {}, false, Action::Delete, 0, {}, pred);
  impl_->after().clear();
  impl_->set_values(slot, impl_->before(), impl_->after());
  return {};
}

Status Document::increment(const ObjId& map, std::string_view key, std::int64_t by) {
  auto o = map_for_write(*impl_, map, "increment by key needs a map");
  if (!o) return o.error();
  std::uint32_t k = impl_->keys().find(key);
  // A key never interned can hold no counter, so it fails as NotACounter.
  if (k == detail::KeyTable::kNone) return Error{ErrorCode::NotACounter, "no value"};
  return increment_slot(*impl_, Slot{*o, true, k, {}}, {}, true, key, by);
}

// ---- list and text writes

Status Document::put(const ObjId& list, std::size_t index, ScalarValue value) {
  auto o = list_at(*impl_, list, index, 0);
  if (!o) return o.error();
  write_elem(*impl_, *o, impl_->obj(*o).seq().find_visible(index), NewValue{&value});
  return {};
}

Result<ObjId> Document::put_object(const ObjId& list, std::size_t index, ObjType type) {
  auto o = list_at(*impl_, list, index, 0);
  if (!o) return o.error();
  OpId id =
      write_elem(*impl_, *o, impl_->obj(*o).seq().find_visible(index), NewValue{nullptr, type});
  return impl_->public_id(id);
}

Status Document::insert(const ObjId& list, std::size_t index, ScalarValue value) {
  auto o = list_at(*impl_, list, index, 1);
  if (!o) return o.error();
  insert_elem(*impl_, *o, index, NewValue{&value});
  return {};
}

Result<ObjId> Document::insert_object(const ObjId& list, std::size_t index, ObjType type) {
  auto o = list_at(*impl_, list, index, 1);
  if (!o) return o.error();
  OpId id = insert_elem(*impl_, *o, index, NewValue{nullptr, type});
  return impl_->public_id(id);
}

Status Document::increment(const ObjId& list, std::size_t index, std::int64_t by) {
  auto o = list_at(*impl_, list, index, 0);
  if (!o) return o.error();
  Pos at = impl_->element_at(*o, impl_->obj(*o).seq().find_visible(index));
  // A list increment names the element by its item id, where a map increment passes an empty id.
  return increment_slot(*impl_, Slot{*o, false, 0, at}, at.item().id(), false, {}, by);
}

Status Document::remove(const ObjId& seq, std::size_t index) {
  std::uint32_t o = impl_->find_object(seq);
  if (o == kNone) return no_object();
  // Removal by index takes any non-map object, so both lists and text.
  if (impl_->obj(o).type == ObjType::Map) return wrong_type("remove by index needs a list or text");
  if (index >= impl_->obj(o).seq().visible()) return out_of_range();
  delete_elem(*impl_, o, impl_->obj(o).seq().find_visible(index));
  return {};
}

Status Document::splice_text(const ObjId& text_obj, std::size_t pos, std::size_t del,
                             std::string_view inserted) {
  std::uint32_t o = impl_->find_object(text_obj);
  if (o == kNone) return no_object();
  if (impl_->obj(o).type != ObjType::Text) return wrong_type("splice needs a text");
  std::size_t visible = impl_->obj(o).seq().visible();
  // Comparing del with visible - pos, rather than pos + del with visible, avoids overflow. With
  // visible 5 and pos 3, del 3 exceeds 2 and is rejected.
  if (pos > visible || del > visible - pos) return out_of_range();
  std::vector<char32_t> cps;
  // The whole input is decoded before anything is deleted, so invalid UTF-8 leaves the text
  // unchanged.
  if (!detail::decode_utf8(inserted, cps)) return Error{ErrorCode::InvalidText, "invalid UTF-8"};
  for (std::size_t i = 0; i < del; ++i) {
    // Every delete is at pos, because later characters shift down into that index.
    delete_elem(*impl_, o, impl_->obj(o).seq().find_visible(pos));
  }
  if (cps.empty()) return {};

  Pos at = impl_->obj(o).seq().begin();
  OpId ref{};
  if (pos > 0) {
    Pos before = impl_->obj(o).seq().find_visible(pos - 1);
    ref = before.id();
    at = Seq::after(before);
  }
  const OpId text_id = impl_->obj(o).id();
  std::string utf8;
  std::size_t byte = 0;
  // Characters go in runs of one actor's consecutive ids, their bytes side by side.
  for (std::size_t first = 0; first < cps.size(); first += detail::kMaxRun) {
    std::size_t count = std::min<std::size_t>(detail::kMaxRun, cps.size() - first);
    std::size_t start = byte;
    OpId first_id{};
    for (std::size_t k = 0; k < count; ++k) {
      OpId id = impl_->next_op_id();
      if (k == 0) first_id = id;
      utf8.clear();
      text_bytes::append_utf8(utf8, cps[first + k]);
      std::uint64_t meta =
          (std::uint64_t{utf8.size()} << 4) | static_cast<std::uint64_t>(detail::ValueCode::String);
      impl_->txn().add(text_id, false, {}, ref, true, Action::Put, meta,
                       std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()),
                       {});
      ref = id;
      byte += utf8.size();
    }
    // The chunk's bytes are taken straight from the input, with byte advancing by each character's
    // re-encoded length.
    std::string_view bytes = inserted.substr(start, byte - start);
    auto [arena_ref, where] = impl_->arena().reserve(bytes.size());
    std::memcpy(where, bytes.data(), bytes.size());
    Item run{first_id.counter,
             arena_ref,
             first_id.actor,
             static_cast<std::uint16_t>(count),
             detail::make_tag(Kind::Run),
             Item::kVisible};
    Pos made = impl_->obj(o).seq().insert(at, run, impl_->arena());
    // last is the chunk's final character, and the next chunk is inserted after it.
    Pos last{made.leaf, made.slot, made.offset + static_cast<std::uint32_t>(count) - 1};
    // After the final chunk, the last inserted character's position is remembered with its visible
    // index. Inserting 3 characters at pos 4 gives index 6.
    if (first + count == cps.size()) impl_->obj(o).seq().remember(last, pos + cps.size() - 1);
    at = Seq::after(last);
  }
  // The object is touched once for the whole splice.
  impl_->touch(o);
  return {};
}

}  // namespace crdt
