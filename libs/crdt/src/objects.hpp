// The live state of a document: a table of object headers, each with its map entries or its
// sequence. Only values still visible are kept: an overwritten or deleted value can never
// come back, so nothing later needs it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crdt/types.hpp"
#include "ops.hpp"
#include "seq.hpp"
#include "values.hpp"

namespace crdt::detail {

// Compares op ids the way every replica does: counter first, then actor bytes.
struct OpOrder {
  const std::vector<ActorId>* actors;
  bool less(OpId a, OpId b) const {
    if (a.counter != b.counter) return a.counter < b.counter;
    if (a.actor == b.actor) return false;
    return (*actors)[a.actor] < (*actors)[b.actor];
  }
};

// ---- map keys

// Every distinct map key, kept once and numbered in order of first use.
class KeyTable {
 public:
  static constexpr std::uint32_t kMaxKeys = 1u << 23;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  std::uint32_t find(std::string_view key) const {
    // Readers ask for the same few keys again and again: a small cache spares the hash.
    if (key.empty()) return find_hashed(key);
    std::uint32_t& slot = recent_[(key.size() * 31 + static_cast<unsigned char>(key[0]) * 7 +
                                   static_cast<unsigned char>(key.back())) %
                                  kRecent];
    if (slot != kNone && names_[slot] == key) return slot;
    std::uint32_t found = find_hashed(key);
    if (found != kNone) slot = found;
    return found;
  }
  // kNone once kMaxKeys keys are known.
  std::uint32_t intern(std::string_view key);
  std::string_view name(std::uint32_t id) const { return names_[id]; }
  // The key's first bytes, big-endian, zero-padded: orders like the key itself on all but
  // ties, so a search compares integers and the key bytes only at the end.
  std::uint64_t prefix(std::uint32_t id) const { return prefixes_[id]; }
  std::size_t size() const { return names_.size(); }
  static std::uint64_t prefix_of(std::string_view key) {
    std::uint64_t p = 0;
    std::size_t n = std::min<std::size_t>(key.size(), 8);
    for (std::size_t i = 0; i < n; ++i) p |= std::uint64_t(std::uint8_t(key[i])) << (56 - 8 * i);
    return p;
  }
  // a < b bytewise.
  bool less(std::uint32_t a, std::uint32_t b) const {
    if (prefixes_[a] != prefixes_[b]) return prefixes_[a] < prefixes_[b];
    return names_[a] < names_[b];
  }

 private:
  static std::uint64_t hash(std::string_view key);
  std::uint32_t find_hashed(std::string_view key) const;
  void grow();
  static constexpr std::size_t kRecent = 64;
  mutable std::array<std::uint32_t, kRecent> recent_ = [] {
    std::array<std::uint32_t, kRecent> a{};
    a.fill(kNone);
    return a;
  }();

  std::deque<std::string> storage_;  // a deque: names never move, views of them stay valid
  std::vector<std::string_view> names_;
  std::vector<std::uint64_t> prefixes_;
  std::vector<std::uint32_t> slots_;  // id + 1, 0 empty
};

// ---- maps

struct Entry {
  std::uint64_t bits = 0;     // the winning value
  std::uint32_t key_tag = 0;  // key (23 bits) | kSide | value tag (8 bits)
  // The winning value's op counter less the holding object's when the same actor wrote it
  // (nearly always: an actor writes into what it made after making it); 0 when the id is
  // kept aside.
  std::uint32_t delta = 0;

  static constexpr std::uint32_t kKeyMask = (1u << 23) - 1;
  // Every value of the key is kept aside (more than one, or a winner whose id the entry
  // cannot hold); the entry shows the winner.
  static constexpr std::uint32_t kSide = 1u << 23;

  std::uint32_t key() const { return key_tag & kKeyMask; }
  std::uint8_t tag() const { return static_cast<std::uint8_t>(key_tag >> 24); }
  bool side() const { return key_tag & kSide; }
  Val value() const { return {bits, tag()}; }
  // The winner's id, unless kept aside.
  OpId id(OpId holder) const { return {holder.counter + delta, holder.actor}; }
  // Shows `v` as the winner; false when its id must be kept aside.
  bool set(const ValueOp& v, OpId holder) {
    bits = v.value.bits;
    key_tag = (key_tag & (kKeyMask | kSide)) | (std::uint32_t{v.value.tag} << 24);
    bool same = v.id.actor == holder.actor && v.id.counter > holder.counter &&
                v.id.counter - holder.counter <= UINT32_MAX;
    delta = same ? static_cast<std::uint32_t>(v.id.counter - holder.counter) : 0;
    return same;
  }
  void set_side(bool on) { key_tag = on ? key_tag | kSide : key_tag & ~kSide; }
};

// A map's entries in one allocation, sorted bytewise by key; only keys holding a value.
struct MapBody {
  std::uint32_t count = 0;
  std::uint32_t cap = 0;
  Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
  const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};

// A view of one map's storage word (held in its object): 0 while empty.
class MapRef {
 public:
  explicit MapRef(std::uintptr_t& word) : word_(&word) {}
  explicit MapRef(const std::uintptr_t& word) : word_(const_cast<std::uintptr_t*>(&word)) {}

  std::uint32_t size() const { return body() ? body()->count : 0; }
  Entry* begin() const { return body() ? body()->entries() : nullptr; }
  Entry* end() const { return begin() + size(); }
  // The entry of a key number, or null.
  Entry* find(std::uint32_t key, const KeyTable& keys) const;
  // Inserts an entry for a key not in the map (at its place in key order).
  Entry& add(std::uint32_t key, const KeyTable& keys);
  void erase(Entry* e);
  // Replaces everything (a loaded map): entries already sorted.
  void assign(std::span<const Entry> entries);

 private:
  MapBody* body() const { return reinterpret_cast<MapBody*>(*word_); }
  std::uintptr_t* word_;
};

void destroy_map(std::uintptr_t word);

// ---- objects

struct Object {
  std::uint64_t counter = 0;  // id; 0 for the root
  std::uint32_t actor = 0;
  std::uint32_t parent = 0;  // the holding object (made by the op that made this one)
  std::uint32_t stamp = 0;   // change stamp, see Document::change_stamp
  ObjType type = ObjType::Map;
  std::uint8_t flags = 0;
  std::uintptr_t body = 0;  // MapRef or Seq storage

  // The winning value of its key, or of a visible element, of its holder.
  static constexpr std::uint8_t kAttached = 1;

  OpId id() const { return {counter, actor}; }
  bool attached() const { return flags & kAttached; }
  MapRef map() const { return MapRef(body); }
  Seq seq() const { return Seq(body); }
};

// The object table: headers never move and are never freed before the document.
class ObjectTable {
 public:
  ObjectTable() { append().flags = Object::kAttached; }  // the root
  ~ObjectTable();
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  std::uint32_t size() const { return size_; }
  Object& operator[](std::uint32_t i) { return chunks_[i >> kChunkShift][i & kChunkMask]; }
  const Object& operator[](std::uint32_t i) const {
    return chunks_[i >> kChunkShift][i & kChunkMask];
  }
  // kNone when no object has this id; the root for counter 0.
  std::uint32_t find(OpId id) const;
  std::uint32_t add(OpId id, ObjType type, std::uint32_t parent, std::uint32_t stamp);
  // A loaded table: objects added without indexing them one by one (nothing finds them until
  // index_all), then indexed in one pass that writes the slots in order.
  std::uint32_t add_unindexed(OpId id, ObjType type, std::uint32_t stamp);
  void index_all();

  static constexpr std::uint32_t kNone = UINT32_MAX;

 private:
  static std::size_t home(OpId id) {
    std::size_t h = OpIdHash{}(id);
    return h ^ (h >> 31);
  }
  void grow(std::size_t slots);
  void place(std::uint32_t number, std::size_t mask);

  // Headers live in chunks of 1024 (32 KiB) that never move: numbers index them with a
  // shift and a mask, and headers made together sit together.
  static constexpr std::uint32_t kChunkShift = 10;
  static constexpr std::uint32_t kChunkMask = (1u << kChunkShift) - 1;
  Object& append();

  std::vector<std::unique_ptr<Object[]>> chunks_;
  std::uint32_t size_ = 0;
  std::vector<std::uint32_t> slots_;  // object number, 0 empty (the root is not indexed)
  std::size_t indexed_ = 0;
};

// ---- values kept aside

// Every value of a key or element that has more than one (or, for an element, whose value
// was written by another op than the one that made the element), ascending by op id.
class SideValues {
 public:
  static std::uint64_t map_key(std::uint32_t object, std::uint32_t key) {
    return (std::uint64_t{object} << 32) | key;
  }
  struct ElemKey {
    std::uint32_t object;
    std::uint32_t actor;
    std::uint64_t counter;
    bool operator==(const ElemKey&) const = default;
  };

  const std::vector<ValueOp>* find_map(std::uint32_t object, std::uint32_t key) const;
  const std::vector<ValueOp>* find_elem(const ElemKey& key) const;
  std::vector<ValueOp>& map_values(std::uint32_t object, std::uint32_t key) {
    return maps_[map_key(object, key)];
  }
  std::vector<ValueOp>& elem_values(const ElemKey& key) { return elems_[key]; }
  void erase_map(std::uint32_t object, std::uint32_t key) { maps_.erase(map_key(object, key)); }
  void erase_elem(const ElemKey& key) { elems_.erase(key); }
  template <class Each>
  void for_each(Each&& each) {
    for (auto& [k, v] : maps_) each(v);
    for (auto& [k, v] : elems_) each(v);
  }

 private:
  struct ElemHash {
    std::size_t operator()(const ElemKey& k) const {
      return OpIdHash{}(OpId{k.counter, k.actor}) ^ (std::size_t{k.object} * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<std::uint64_t, std::vector<ValueOp>> maps_;
  std::unordered_map<ElemKey, std::vector<ValueOp>, ElemHash> elems_;
};

}  // namespace crdt::detail
