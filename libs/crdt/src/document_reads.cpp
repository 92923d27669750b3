// The public Document reads: by key and index, visits, views, stamps and indexed keys.
#include <array>
#include <bit>
#include <cstring>

#include "doc_impl.hpp"
#include "prefetch.hpp"

namespace crdt {

using detail::Entry;
using detail::Item;
using detail::Kind;
using detail::Leaf;
using detail::Object;
using detail::OpId;
using detail::Pos;
using detail::Slot;
using detail::Val;
using detail::ValueOp;

namespace {

// Any type other than Map counts as a sequence here, so both lists and text pass.
bool is_seq(const Object& o) {
  return o.type != ObjType::Map;
}

// The sentinel that find_object returns for an id with no object.
constexpr std::uint32_t kNone = Document::Impl::kNone;

}  // namespace

Document::Document() : Document(ActorId::random()) {}
Document::Document(ActorId actor)
    : impl_(std::make_unique<Impl>(actor.empty() ? ActorId::random() : actor)) {}
Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::uint32_t Document::find(const ObjId& obj) const {
  return impl_->find_object(obj);
}

// ---- reads by key and index

std::optional<ValueAndId> Document::get(const ObjId& obj, std::string_view key) const {
  // An unknown object, a non-map, a key never interned and a key this map lacks all give nullopt.
  // The key table is searched first because the map is searched by key number, not by string.
  std::uint32_t o = impl_->find_object(obj);
  if (o == kNone || impl_->obj(o).type != ObjType::Map) return std::nullopt;
  std::uint32_t k = impl_->keys().find(key);
  if (k == detail::KeyTable::kNone) return std::nullopt;
  const Entry* e = impl_->obj(o).map().find(k, impl_->keys());
  if (!e) return std::nullopt;
  // entry_id supplies the op id of the entry's value, and read pairs that id with the value.
  return impl_->read(ValueOp{impl_->entry_id(o, *e), e->value()});
}

std::optional<ValueAndId> Document::get(const ObjId& obj, std::size_t index) const {
  std::uint32_t o = impl_->find_object(obj);
  if (o == kNone || !is_seq(impl_->obj(o))) return std::nullopt;
  detail::Seq seq = impl_->obj(o).seq();
  // The index counts only visible elements. With 3 visible, index 3 is already past the end.
  if (index >= seq.visible()) return std::nullopt;
  return impl_->read_elem(o, seq.find_visible(index));
}

std::vector<ValueAndId> Document::get_all(const ObjId& obj, std::string_view key) const {
  std::vector<ValueAndId> out;
  std::uint32_t o = impl_->find_object(obj);
  if (o == kNone || impl_->obj(o).type != ObjType::Map) return out;
  std::uint32_t k = impl_->keys().find(key);
  if (k == detail::KeyTable::kNone) return out;
  std::vector<ValueOp> values;
  // A Slot with the map flag set addresses the key. values_of gathers every value held there,
  // conflicts included, and read_all converts them all rather than just one.
  impl_->values_of(Slot{o, true, k, {}}, values);
  impl_->read_all(values, out);
  return out;
}

std::vector<ValueAndId> Document::get_all(const ObjId& obj, std::size_t index) const {
  std::vector<ValueAndId> out;
  std::uint32_t o = impl_->find_object(obj);
  if (o == kNone || !is_seq(impl_->obj(o))) return out;
  detail::Seq seq = impl_->obj(o).seq();
  if (index >= seq.visible()) return out;
  Pos at = seq.find_visible(index);
  // A run item gives only its one element, read directly. values_of is used only for non-run
  // items.
  if (at.item().is_run()) {
    if (auto v = impl_->read_elem(o, at)) out.push_back(std::move(*v));
    return out;
  }
  std::vector<ValueOp> values;
  impl_->values_of(Slot{o, false, 0, at}, values);
  impl_->read_all(values, out);
  return out;
}

KeyRange Document::keys(const ObjId& map) const {
  std::uint32_t o = impl_->find_object(map);
  if (o == kNone || impl_->obj(o).type != ObjType::Map) return {};
  detail::MapRef m = impl_->obj(o).map();
  // The range covers size() entries starting at begin(), with key numbers turned into names
  // through the key table. An unknown object or a non-map gives an empty range.
  return KeyRange(&impl_->keys(), m.begin(), m.size());
}

namespace {

std::size_t length_of(const Document::Impl& d, std::uint32_t o) {
  if (o == kNone) return 0;
  const Object& obj = d.obj(o);
  // Maps count their entries; sequences count only visible elements. An unknown object has length
  // 0.
  return obj.type == ObjType::Map ? obj.map().size() : obj.seq().visible();
}

}  // namespace

std::size_t Document::length(const ObjId& obj) const {
  return length_of(*impl_, impl_->find_object(obj));
}

std::optional<std::string> Document::text(const ObjId& obj) const {
  return text_of_object(impl_->find_object(obj));
}

std::optional<ObjType> Document::object_type(const ObjId& obj) const {
  std::uint32_t o = impl_->find_object(obj);
  if (o == kNone) return std::nullopt;
  return impl_->obj(o).type;
}

std::optional<std::string> Document::text_of_object(std::uint32_t o) const {
  // Only Text objects give a string; spell_text writes the visible characters into out.
  if (o == kNone || impl_->obj(o).type != ObjType::Text) return std::nullopt;
  std::string out;
  impl_->spell_text(impl_->obj(o), out);
  return out;
}

// ---- views

namespace {

// True and False both map to Bool. Kinds with no case here give Unknown.
ScalarKind scalar_kind_of(Kind k) {
  switch (k) {
    case Kind::Null:
      return ScalarKind::Null;
    case Kind::False:
    case Kind::True:
      return ScalarKind::Bool;
    case Kind::Int:
      return ScalarKind::Int;
    case Kind::Uint:
      return ScalarKind::Uint;
    case Kind::Float:
      return ScalarKind::Float;
    case Kind::Str:
      return ScalarKind::String;
    case Kind::Bytes:
      return ScalarKind::Bytes;
    case Kind::Counter:
      return ScalarKind::Counter;
    case Kind::Timestamp:
      return ScalarKind::Timestamp;
    default:
      return ScalarKind::Unknown;
  }
}

}  // namespace

std::optional<ScalarKind> ValueView::scalar_kind() const {
  // An object view has no scalar kind, whatever its tag.
  if (is_object_) return std::nullopt;
  return scalar_kind_of(detail::kind_of(tag_));
}

std::optional<std::string_view> ValueView::string() const {
  if (detail::kind_of(tag_) != Kind::Str) return std::nullopt;
  // Short strings sit inline: the tag's aux field is the byte length, and the bytes are the bits
  // word itself. So a 3-byte string has aux 3 and is read as 3 bytes starting at bits_. The
  // kInArena aux marks bits as an arena reference instead.
  if (detail::aux_of(tag_) == detail::kInArena) return doc_->impl_->arena().get(*bits_);
  return std::string_view(reinterpret_cast<const char*>(bits_), detail::aux_of(tag_));
}

std::optional<bool> ValueView::boolean() const {
  Kind k = detail::kind_of(tag_);
  if (k == Kind::True) return true;
  if (k == Kind::False) return false;
  return std::nullopt;
}

std::optional<std::int64_t> ValueView::integer() const {
  switch (detail::kind_of(tag_)) {
    case Kind::Int:
    case Kind::Uint:
    case Kind::Counter:
    case Kind::Timestamp:
      // Int, Uint, Counter and Timestamp all share one 64-bit word, read here as signed.
      return static_cast<std::int64_t>(*bits_);
    default:
      return std::nullopt;
  }
}

std::optional<double> ValueView::real() const {
  if (detail::kind_of(tag_) != Kind::Float) return std::nullopt;
  // A Float's bits are stored raw and reinterpreted with bit_cast.
  return std::bit_cast<double>(*bits_);
}

const ScalarValue* ValueView::scalar() const {
  if (is_object_) return nullptr;
  // The ScalarValue is built on the first call and kept in scalar_. Later calls return the same
  // pointer. scalar_of takes a Val, so the bits and tag are combined into one first.
  if (!scalar_) {
    Val copy{*bits_, tag_};
    scalar_.emplace(detail::scalar_of(copy, doc_->impl_->arena()));
  }
  return &*scalar_;
}

ObjId ValueView::id() const {
  const Document::Impl& d = *doc_->impl_;
  OpId op{counter_, actor_};
  ObjId id = d.public_id(op);
  // For an object view, remember_object records the pairing of this public id with the object
  // number the view carries.
  if (is_object_) d.remember_object(id, object_);
  return id;
}

Value ValueView::value() const {
  // An object gives a Value holding only its type.
  if (is_object_) return Value(type_);
  return Value(*scalar());
}

namespace {

// Per kind: whether it is an object, and which.
constexpr std::array<bool, 16> kIsObject = [] {
  std::array<bool, 16> t{};
  for (int k = 0; k < 16; ++k) t[k] = detail::is_object_kind(static_cast<Kind>(k));
  return t;
}();
// Both tables are built at compile time and indexed by a tag's low four bits. Non-object kinds get
// Map here; value() reads type_ only for object views.
constexpr std::array<ObjType, 16> kTypeOf = [] {
  std::array<ObjType, 16> t{};
  for (int k = 0; k < 16; ++k) {
    auto kind = static_cast<Kind>(k);
    t[k] = detail::is_object_kind(kind) ? detail::object_type_of(kind) : ObjType::Map;
  }
  return t;
}();

}  // namespace

ValueView Document::view(const std::uint64_t* bits, std::uint8_t tag, std::uint64_t counter,
                         std::uint32_t actor) const {
  // For an object kind, the bits word holds the object number, so its low 32 bits become the
  // view's object. Scalars pass 0.
  bool object = kIsObject[tag & 15];
  return ValueView(this, bits, tag, object ? static_cast<std::uint32_t>(*bits) : 0, object,
                   kTypeOf[tag & 15], counter, actor);
}

void Document::visit_entries(std::uint32_t o, Visitor<std::string_view> visit) const {
  if (o == kNone || impl_->obj(o).type != ObjType::Map) return;
  const detail::KeyTable& keys = impl_->keys();
  detail::MapRef m = impl_->obj(o).map();
  // Entries not flagged side derive their op id from the map's own id. Side entries need entry_id
  // to look theirs up.
  const OpId holder = impl_->obj(o).id();
  for (const Entry *e = m.begin(), *end = m.end(); e != end; ++e) {
    OpId id = e->side() ? impl_->entry_id(o, *e) : e->id(holder);
    visit.call(visit.context, keys.name(e->key()), view(&e->bits, e->tag(), id.counter, id.actor));
  }
}

void Document::visit_elements(std::uint32_t o, Visitor<std::size_t> visit,
                              ReadAhead read_ahead) const {
  if (o == kNone || !is_seq(impl_->obj(o))) return;
  const Object& seq = impl_->obj(o);
  const Leaf* first = seq.seq().first_leaf();
  if (!first) return;
  // Prefetching is used only when ReadAhead::Records is asked for and the object is a List; text
  // never prefetches.
  const bool records = read_ahead == ReadAhead::Records && seq.type == ObjType::List;
  std::optional<detail::RecordPrefetcher> prefetcher;
  if (records) prefetcher.emplace(*impl_, first);
  std::size_t index = 0;
  const detail::StringArena& arena = impl_->arena();
  for (const Leaf* leaf = first; leaf; leaf = leaf->next) {
    for (std::uint32_t i = 0, n = leaf->n; i < n; ++i) {
      const Item& it = (*leaf)[i];
      if (!it.visible()) continue;
      // A run expands to one visit per UTF-8 character. The k-th character gets id counter + k,
      // because a run holds consecutive ids of one actor. Its bytes go into a zeroed word tagged
      // Str with the byte length as aux, the inline form ValueView::string reads. For example, a
      // two-byte character gives aux 2.
      if (it.is_run()) {
        std::string_view bytes = arena.get(it.bits);
        for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
          std::size_t length = 0;
          detail::utf8_at(bytes, at, &length);
          std::uint64_t character = 0;
          std::memcpy(&character, bytes.data() + at, length);
          auto tag = detail::make_tag(Kind::Str, static_cast<std::uint8_t>(length));
          visit.call(visit.context, index++, view(&character, tag, it.counter + k, it.actor));
          at += length;
        }
        continue;
      }
      // The prefetcher advances once per visible non-run item, the same items visited below.
      if (records) prefetcher->next();
      // The view carries the id of the op whose value is shown, not the element's insert id.
      OpId winner = impl_->winner_id(o, it);
      visit.call(visit.context, index++, view(&it.bits, it.tag, winner.counter, winner.actor));
    }
  }
}

void Document::visit_elements_in(std::uint32_t o, std::size_t first, std::size_t count,
                                 Visitor<std::size_t> visit) const {
  // Nothing is visited when count is 0 or first is at or past the visible length. count also ends
  // the walk early across leaves.
  if (o == kNone || !is_seq(impl_->obj(o)) || count == 0) return;
  const Object& seq = impl_->obj(o);
  if (first >= seq.seq().visible()) return;
  const detail::Pos at = seq.seq().find_visible(first);
  std::size_t index = first;
  const detail::StringArena& arena = impl_->arena();
  for (const Leaf* leaf = at.leaf; leaf && count > 0; leaf = leaf->next) {
    // Only the starting leaf begins at the found slot; every later leaf starts from slot 0.
    const std::uint32_t from = leaf == at.leaf ? at.slot : 0;
    for (std::uint32_t i = from, n = leaf->n; i < n && count > 0; ++i) {
      const Item& it = (*leaf)[i];
      if (!it.visible()) continue;
      if (it.is_run()) {
        std::string_view bytes = arena.get(it.bits);
        // The first run may be entered part way.
        std::size_t skip = leaf == at.leaf && i == at.slot ? at.offset : 0;
        for (std::size_t b = 0, k = 0; b < bytes.size() && count > 0; ++k) {
          std::size_t length = 0;
          detail::utf8_at(bytes, b, &length);
          if (skip > 0) {
            --skip;
            b += length;
            continue;
          }
          std::uint64_t character = 0;
          std::memcpy(&character, bytes.data() + b, length);
          auto tag = detail::make_tag(Kind::Str, static_cast<std::uint8_t>(length));
          visit.call(visit.context, index++, view(&character, tag, it.counter + k, it.actor));
          --count;
          b += length;
        }
        continue;
      }
      OpId winner = impl_->winner_id(o, it);
      visit.call(visit.context, index++, view(&it.bits, it.tag, winner.counter, winner.actor));
      --count;
    }
  }
}

bool Document::copy_text(const ValueView& text, std::string& out) const {
  // A view that is not of a Text object gives false, and out is not written.
  std::uint32_t o = object_of(text);
  if (o == kNone || impl_->obj(o).type != ObjType::Text) return false;
  impl_->spell_text(impl_->obj(o), out);
  return true;
}

std::optional<std::string> Document::text(const ValueView& text) const {
  return text_of_object(object_of(text));
}

std::optional<ValueView> Document::lookup(const ValueView& map, std::string_view key) const {
  std::uint32_t o = object_of(map);
  if (o == kNone || impl_->obj(o).type != ObjType::Map) return std::nullopt;
  std::uint32_t k = impl_->keys().find(key);
  if (k == detail::KeyTable::kNone) return std::nullopt;
  const Entry* e = impl_->obj(o).map().find(k, impl_->keys());
  if (!e) return std::nullopt;
  // Same key path as get by key, but the result is a ValueView over the entry's stored bits
  // instead of a ValueAndId.
  OpId id = impl_->entry_id(o, *e);
  return view(&e->bits, e->tag(), id.counter, id.actor);
}

std::size_t Document::length(const ValueView& obj) const {
  return length_of(*impl_, object_of(obj));
}

// ---- stamps, holders, indexed keys

std::uint64_t Document::change_stamp() const {
  // A single stamp for the whole document, apart from the per-object stamps below.
  return impl_->stamp();
}

std::uint64_t Document::change_stamp(const ObjId& obj) const {
  std::uint32_t o = impl_->find_object(obj);
  // An unknown object reports stamp 0.
  return o == kNone ? 0 : impl_->obj(o).stamp;
}

std::uint64_t Document::change_stamp(const ValueView& obj) const {
  std::uint32_t o = object_of(obj);
  return o == kNone ? 0 : impl_->obj(o).stamp;
}

std::optional<std::vector<ObjId>> Document::objects_written_since(std::uint64_t since) const {
  // A nullopt from written_since is passed on as is. Otherwise each object number becomes its
  // public ObjId, in the same order.
  std::optional<std::vector<std::uint32_t>> written = impl_->written_since(since);
  if (!written) return std::nullopt;
  std::vector<ObjId> ids;
  ids.reserve(written->size());
  for (std::uint32_t o : *written) ids.push_back(impl_->public_id(impl_->obj(o).id()));
  return ids;
}

std::optional<std::uint32_t> Document::object_number(const ObjId& obj) const {
  std::uint32_t o = impl_->find_object(obj);
  if (o == kNone) return std::nullopt;
  return o;
}

std::optional<ObjId> Document::holder(const ObjId& obj) const {
  std::uint32_t o = impl_->find_object(obj);
  // The root (object 0), unknown objects and objects that are not attached have no holder.
  // Otherwise the holder is the parent's public id.
  if (o == kNone || o == 0 || !impl_->obj(o).attached()) return std::nullopt;
  return impl_->public_id(impl_->obj(impl_->obj(o).parent).id());
}

void Document::visit_maps_with(std::string_view key, std::string_view value,
                               MapVisitor visit) const {
  std::uint32_t k = impl_->keys().find(key);
  if (k == detail::KeyTable::kNone) return;
  // A key never interned cannot be held by any map. Each matching map's id is remembered against
  // its number before the visitor receives it.
  impl_->key_index().maps_with(k, value, [&](std::uint32_t map) {
    ObjId id = impl_->public_id(impl_->obj(map).id());
    impl_->remember_object(id, map);
    visit.call(visit.context, id);
  });
}

Document::MapElementCount Document::count_map_elements(const ObjId& list,
                                                       std::string_view key) const {
  std::uint32_t o = impl_->find_object(list);
  // An unknown object or a map gives a default-constructed count.
  if (o == kNone || !is_seq(impl_->obj(o))) return {};
  auto counts = impl_->key_index().counts(o, impl_->keys().find(key));
  return {counts.maps, counts.with_key};
}

}  // namespace crdt
