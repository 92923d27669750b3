// The replicated document: a root map holding maps, lists, text objects and scalars.
//
// Writes collect into a pending change that is committed at the next heads read, save,
// merge, fork, get_changes or explicit commit. Text positions and lengths count Unicode
// scalar values (code points), not bytes. A document is not thread-safe,
// not even for reads alone: they keep lookup caches inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "crdt/change.hpp"
#include "crdt/types.hpp"

namespace crdt {

namespace detail {
struct Entry;
class KeyTable;
// The key of the index-th entry of a map.
std::string_view entry_key(const KeyTable* keys, const Entry* entries, std::size_t index);
}  // namespace detail

// The keys of a map that hold a value, in bytewise order, produced lazily. The range and its
// keys are valid until the document is next changed.
class KeyRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() = default;
    iterator(const detail::KeyTable* keys, const detail::Entry* entries, std::size_t index)
        : keys_(keys), entries_(entries), index_(index) {}
    std::string_view operator*() const { return detail::entry_key(keys_, entries_, index_); }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }

   private:
    const detail::KeyTable* keys_ = nullptr;
    const detail::Entry* entries_ = nullptr;
    std::size_t index_ = 0;
  };

  KeyRange() = default;  // empty
  KeyRange(const detail::KeyTable* keys, const detail::Entry* entries, std::size_t count)
      : keys_(keys), entries_(entries), count_(count) {}
  iterator begin() const { return iterator(keys_, entries_, 0); }
  iterator end() const { return iterator(keys_, entries_, count_); }

 private:
  const detail::KeyTable* keys_ = nullptr;
  const detail::Entry* entries_ = nullptr;
  std::size_t count_ = 0;
};

using ValueAndId = std::pair<Value, ObjId>;

// Whether bytes are text a text object takes: valid UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool valid_text(std::string_view bytes);

// How a visit over a list reads ahead. Records: the elements are objects read whole (a
// conversation's messages, say), so the next few are fetched from memory while one is
// visited. It pays off only when the visit reads most of each element.
enum class ReadAhead : std::uint8_t { None, Records };

class Document;

// The kinds of ScalarValue, in the order of its alternatives.
enum class ScalarKind : std::uint8_t {
  Null,
  Bool,
  Int,
  Uint,
  Float,
  String,
  Bytes,
  Counter,
  Timestamp,
  Unknown,
};

// A value met by for_each_entry, for_each_element or lookup: a scalar read in place, not
// copied, or an object, which the same visits and text() read directly, without an id
// lookup. Valid only during the call that received it.
class ValueView {
 public:
  bool is_object() const { return is_object_; }
  bool is_scalar() const { return !is_object_; }
  std::optional<ObjType> object_type() const {
    if (!is_object_) return std::nullopt;
    return type_;
  }
  // The scalar's kind; none for an object.
  std::optional<ScalarKind> scalar_kind() const;
  // Read in place: a string scalar's bytes; a bool; an Int, Counter or Timestamp's value or
  // a Uint's 64 bits; a Float. None for every other kind.
  std::optional<std::string_view> string() const;
  std::optional<bool> boolean() const;
  std::optional<std::int64_t> integer() const;
  std::optional<double> real() const;
  // A copy of the scalar, made on first use and kept with the view; null for an object.
  const ScalarValue* scalar() const;
  // What get returns beside the value: the object's own id for an object, else the op's id.
  ObjId id() const;
  // A small number naming the object within this document for as long as the document lives
  // (objects are never freed); none for a scalar. Readers that remember many objects keep it
  // instead of the id.
  std::optional<std::uint32_t> object_number() const {
    if (!is_object_) return std::nullopt;
    return object_;
  }
  // A copy, as get returns it.
  Value value() const;

 private:
  friend class Document;
  ValueView(const Document* doc, const std::uint64_t* bits, std::uint8_t tag, std::uint32_t object,
            bool is_object, ObjType type, std::uint64_t counter, std::uint32_t actor)
      : doc_(doc),
        bits_(bits),
        counter_(counter),
        actor_(actor),
        object_(object),
        tag_(tag),
        is_object_(is_object),
        type_(type) {}

  const Document* doc_;
  const std::uint64_t* bits_;  // the value's 8 bytes where the document keeps them
  std::uint64_t counter_;
  std::uint32_t actor_;
  std::uint32_t object_;  // the object's number, for an object
  std::uint8_t tag_;
  bool is_object_;
  ObjType type_;
  mutable std::optional<ScalarValue> scalar_;
};

class Document {
 public:
  // With a random actor id.
  Document();
  explicit Document(ActorId actor);
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;  // fork() copies
  Document& operator=(const Document&) = delete;

  // ---- Reads. None / empty when the object is missing or of another kind.

  // The winning value under a map key, or at a list/text index (a text element reads as a
  // one-character string). The id is the object's own id for an object, else the op's id.
  std::optional<ValueAndId> get(const ObjId& obj, std::string_view key) const;
  std::optional<ValueAndId> get(const ObjId& obj, std::size_t index) const;
  // Every concurrent value, winner last.
  std::vector<ValueAndId> get_all(const ObjId& obj, std::string_view key) const;
  std::vector<ValueAndId> get_all(const ObjId& obj, std::size_t index) const;
  KeyRange keys(const ObjId& map) const;
  // Keys with a value (map), elements (list), code points (text); 0 for a missing object.
  std::size_t length(const ObjId& obj) const;
  // UTF-8 content of a text object.
  std::optional<std::string> text(const ObjId& obj) const;
  std::optional<ObjType> object_type(const ObjId& obj) const;

  // One pass over an object, for readers that want most of it: cheaper than a get per key
  // or index. The visit may read this document but must not change it.
  // visit(std::string_view key, const ValueView&) for each key holding a value, in key
  // order (the winning value, as get gives); nothing for a missing object or a non-map.
  template <class Visit>
  void for_each_entry(const ObjId& map, Visit&& visit) const {
    visit_entries(find(map), entry_visitor(visit));
  }
  // visit(std::size_t index, const ValueView&) for each element of a list, or code point
  // of a text (as a one-character string), in order; nothing for a missing object or a map.
  template <class Visit>
  void for_each_element(const ObjId& seq, Visit&& visit, ReadAhead ahead = ReadAhead::None) const {
    visit_elements(find(seq), element_visitor(visit), ahead);
  }
  // The same visits of an object met by a visit (nothing for a scalar), and its text.
  template <class Visit>
  void for_each_entry(const ValueView& map, Visit&& visit) const {
    visit_entries(object_of(map), entry_visitor(visit));
  }
  template <class Visit>
  void for_each_element(const ValueView& seq, Visit&& visit,
                        ReadAhead ahead = ReadAhead::None) const {
    visit_elements(object_of(seq), element_visitor(visit), ahead);
  }
  // The visit of for_each_element over the elements [first, first + count) only (fewer at the
  // end); it finds `first` without visiting what comes before.
  template <class Visit>
  void for_each_element_in(const ObjId& seq, std::size_t first, std::size_t count,
                           Visit&& visit) const {
    visit_elements_in(find(seq), first, count, element_visitor(visit));
  }
  std::optional<std::string> text(const ValueView& text) const;
  // The same text assigned into `out`, whose storage is reused; false (and `out` untouched)
  // when the view is not a text.
  bool copy_text(const ValueView& text, std::string& out) const;
  std::size_t length(const ValueView& obj) const;
  // The winning value under a key of a map met by a visit, in place (valid as long as the
  // view it came from); none when absent or not a map.
  std::optional<ValueView> lookup(const ValueView& map, std::string_view key) const;

  // ---- What changed. A stamp grows with every change: a local write, a merged op or a
  // load that touches an object stamps it and every object holding it, up to the root,
  // with a stamp greater than any change_stamp() returned before. So change_stamp(obj) > s
  // says that something in or below obj changed after s was read. Stamps belong to this
  // document in memory; they are neither saved nor replicated.

  std::uint64_t change_stamp() const;
  // The stamp of the object's last change (its own values or anything below it); 0 for a
  // missing object.
  std::uint64_t change_stamp(const ObjId& obj) const;
  std::uint64_t change_stamp(const ValueView& obj) const;
  // The object holding `obj`, while obj is the winning value of the key or the visible
  // element it was made at; none for the root, a missing object or one overwritten, deleted
  // or outvoted by a concurrent value.
  std::optional<ObjId> holder(const ObjId& obj) const;
  // The objects written since stamp `since` (a local write, a merged op or a load into the
  // object itself, not into what it holds), each once, in no particular order: with holder(),
  // what a reader that kept `since` has to read again, without a walk. None when the document
  // cannot tell: `since` lies before the writes it remembers (the last sixteen thousand or so)
  // or before a load.
  std::optional<std::vector<ObjId>> objects_written_since(std::uint64_t since) const;
  // The object's number (ValueView::object_number); none for a missing object.
  std::optional<std::uint32_t> object_number(const ObjId& obj) const;

  // ---- Indexed keys: the first call for a key indexes every map once; every write, merge
  // and load keeps the index from then on, so later calls do not walk the document.

  // visit(const ObjId& map) for each map whose winning value under `key` is the string
  // `value`, wherever the map is (held or not, see holder), in no particular order.
  template <class Visit>
  void for_each_map_with(std::string_view key, std::string_view value, Visit&& visit) const {
    visit_maps_with(key, value, {as_context(visit), [](void* f, const ObjId& map) {
                                   (*static_cast<std::remove_reference_t<Visit>*>(f))(map);
                                 }});
  }
  struct MapElementCount {
    std::size_t maps = 0;      // elements holding a map
    std::size_t with_key = 0;  // of those, maps holding a non-empty string under the key
  };
  // Of a list's (or text's) visible elements; zero for a missing object or a map.
  MapElementCount count_map_elements(const ObjId& list, std::string_view key) const;

  // ---- Writes. They fail (and change nothing) on a missing object, a wrong kind or a
  // position beyond the end; they never throw for such input.

  Status put(const ObjId& map, std::string_view key, ScalarValue value);
  Status put(const ObjId& list, std::size_t index, ScalarValue value);
  // A new empty object under the key, replacing whatever was there.
  Result<ObjId> put_object(const ObjId& map, std::string_view key, ObjType type);
  Result<ObjId> put_object(const ObjId& list, std::size_t index, ObjType type);
  // Insert before `index`; index == length appends.
  Status insert(const ObjId& list, std::size_t index, ScalarValue value);
  Result<ObjId> insert_object(const ObjId& list, std::size_t index, ObjType type);
  Status remove(const ObjId& map, std::string_view key);  // absent key: no-op success
  Status remove(const ObjId& seq, std::size_t index);     // list element or text character
  // Delete `del` code points at `pos`, then insert `inserted` there (valid UTF-8, see
  // valid_text).
  Status splice_text(const ObjId& text_obj, std::size_t pos, std::size_t del,
                     std::string_view inserted);
  // Add to a counter (the value must be a Counter).
  Status increment(const ObjId& map, std::string_view key, std::int64_t by);
  Status increment(const ObjId& list, std::size_t index, std::int64_t by);

  // ---- Changes and heads.

  // Turns pending writes into a change; none when nothing is pending. Without `time`,
  // the current wall-clock second is used.
  std::optional<ChangeHash> commit(std::string message = {},
                                   std::optional<std::int64_t> time = std::nullopt);
  std::size_t pending_ops() const;
  std::vector<ChangeHash> get_heads();  // sorted
  // Valid until set_actor or load_incremental.
  const ActorId& get_actor() const;
  // Commits pending writes first.
  Status set_actor(ActorId actor);

  // ---- Replication.

  // Changes not reachable from `since` (every change when empty), in causal order.
  std::vector<Change> get_changes(std::span<const ChangeHash> since);
  std::optional<Change> get_change(const ChangeHash& hash) const;
  // Applies what can be applied; a change whose dependencies are missing waits until they
  // arrive. Duplicates are ignored. Fails only on a change that contradicts the history
  // (e.g. an actor's sequence number reused with another hash); the rest still apply.
  Status apply_changes(std::span<const Change> changes);
  // Dependencies of waiting changes that this document does not have.
  std::vector<ChangeHash> missing_deps() const;
  // Takes every change of `other` (commits both sides first).
  Status merge(Document& other);
  // An independent copy with a new random actor.
  Document fork();

  // ---- Persistence.

  // The whole document: a header (magic, version) and checksummed chunks.
  Bytes save();
  // Only what changed since the previous save/save_incremental, as chunks to append to a
  // file that holds a save; empty when nothing changed.
  Bytes save_incremental();
  // A save followed by any number of incremental chunks (empty input: an empty document).
  // Every checksum and hash is verified; on error, Error::chunk_index/chunk_offset say
  // which chunk failed.
  static Result<Document> load(std::span<const std::uint8_t> bytes);
  // Appends chunks (incremental ones or a whole save) to this document. What they bring
  // counts as unsaved: the next save_incremental writes it too.
  Status load_incremental(std::span<const std::uint8_t> bytes);

  class Impl;

 private:
  friend class ValueView;
  template <class Key>
  struct Visitor {
    void* context;
    void (*call)(void* context, Key key, const ValueView& value);
  };
  template <class F>
  static void* as_context(F& f) {
    return const_cast<void*>(static_cast<const void*>(std::addressof(f)));
  }
  template <class Visit>
  static Visitor<std::string_view> entry_visitor(Visit& visit) {
    return {as_context(visit), [](void* f, std::string_view key, const ValueView& v) {
              (*static_cast<std::remove_reference_t<Visit>*>(f))(key, v);
            }};
  }
  template <class Visit>
  static Visitor<std::size_t> element_visitor(Visit& visit) {
    return {as_context(visit), [](void* f, std::size_t index, const ValueView& v) {
              (*static_cast<std::remove_reference_t<Visit>*>(f))(index, v);
            }};
  }
  struct MapVisitor {
    void* context;
    void (*call)(void* context, const ObjId& map);
  };
  // The object's number, or none (UINT32_MAX).
  std::uint32_t find(const ObjId& obj) const;
  void visit_elements_in(std::uint32_t o, std::size_t first, std::size_t count,
                         Visitor<std::size_t> visit) const;
  static std::uint32_t object_of(const ValueView& v) {
    return v.is_object_ ? v.object_ : UINT32_MAX;
  }
  std::optional<std::string> text_of_object(std::uint32_t text) const;
  // A view of a value kept at `bits` with its tag, written by op (counter, actor).
  ValueView view(const std::uint64_t* bits, std::uint8_t tag, std::uint64_t counter,
                 std::uint32_t actor) const;
  // Both do nothing for a missing object or one of the other kind.
  void visit_entries(std::uint32_t map, Visitor<std::string_view> visit) const;
  void visit_elements(std::uint32_t seq, Visitor<std::size_t> visit, ReadAhead ahead) const;
  void visit_maps_with(std::string_view key, std::string_view value, MapVisitor visit) const;

  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace crdt
