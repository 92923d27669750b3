/*
 * Implements the key table, map bodies, the object table and side-value lookups. KeyTable interns
 * each key name once into a deque that keeps views valid, and indexes ids in a linear-probing
 * table kept at most half full. A map's entries live in one malloc'd block after a MapBody header,
 * sorted by KeyTable::less and reached through the object's storage word, and add and erase shift
 * them with memmove. ObjectTable keeps headers in fixed chunks and finds objects by id through a
 * probing table of object numbers. That table is built either per add or in one ordered pass by
 * index_all after add_unindexed.
 */
#include "objects.hpp"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace crdt::detail {

// ---- keys

std::uint64_t KeyTable::hash(std::string_view key) {
  std::uint64_t h = std::hash<std::string_view>{}(key);
  return h ^ (h >> 29);
}

std::uint32_t KeyTable::find_hashed(std::string_view key) const {
  if (slots_.empty()) return kNone;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    std::uint32_t s = slots_[i];
    if (s == 0) return kNone;
    if (names_[s - 1] == key) return s - 1;
  }
}

void KeyTable::grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  std::size_t mask = slots_.size() - 1;
  for (std::uint32_t s : old) {
    if (s == 0) continue;
    std::size_t i = hash(names_[s - 1]) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

std::uint32_t KeyTable::intern(std::string_view key) {
  std::uint32_t found = find_hashed(key);
  if (found != kNone) return found;
  // kMaxKeys ids exactly fill the 23-bit key field of Entry.
  if (names_.size() >= kMaxKeys) return kNone;
  if ((names_.size() + 1) * 2 > slots_.size()) grow();
  auto id = static_cast<std::uint32_t>(names_.size());
  // The deque keeps each string in place, so the view stored in names_ stays valid as more keys
  // arrive.
  names_.push_back(storage_.emplace_back(key));
  prefixes_.push_back(prefix_of(key));
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hash(key) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = id + 1;
  return id;
}

// ---- maps

namespace {

constexpr std::uint32_t kLinearSearch = 16;

MapBody* new_body(std::uint32_t cap) {
  // The entries follow the header in the same block. Placement new sets count to 0, and the
  // entries stay uninitialized until written.
  void* p = std::malloc(sizeof(MapBody) + std::size_t{cap} * sizeof(Entry));
  if (!p) throw std::bad_alloc();
  MapBody* body = new (p) MapBody;
  body->cap = cap;
  return body;
}

MapBody* resize_body(MapBody* body, std::uint32_t cap) {
  // realloc keeps existing entries. If it fails, the old block stays allocated and the caller's
  // word still points to it.
  void* p = std::realloc(body, sizeof(MapBody) + std::size_t{cap} * sizeof(Entry));
  if (!p) throw std::bad_alloc();
  body = static_cast<MapBody*>(p);
  body->cap = cap;
  return body;
}

}  // namespace

// An empty map's word is 0, a null pointer, which free ignores.
void destroy_map(std::uintptr_t word) {
  std::free(reinterpret_cast<MapBody*>(word));
}

Entry* MapRef::find(std::uint32_t key, const KeyTable& keys) const {
  MapBody* b = body();
  if (!b) return nullptr;
  Entry* e = b->entries();
  // Small maps are scanned linearly, and larger ones get a lower-bound binary search in the
  // table's byte order.
  if (b->count <= kLinearSearch) {
    for (std::uint32_t i = 0; i < b->count; ++i) {
      if (e[i].key() == key) return &e[i];
    }
    return nullptr;
  }
  std::uint32_t lo = 0, hi = b->count;
  while (lo < hi) {
    std::uint32_t mid = (lo + hi) / 2;
    if (keys.less(e[mid].key(), key)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < b->count && e[lo].key() == key ? &e[lo] : nullptr;
}

Entry& MapRef::add(std::uint32_t key, const KeyTable& keys) {
  MapBody* b = body();
  if (!b) {
    b = new_body(2);
    *word_ = reinterpret_cast<std::uintptr_t>(b);
  } else if (b->count == b->cap) {
    // Grows by half the capacity, at least 2: 2, 4, 6, 9, 14.
    b = resize_body(b, b->cap + std::max<std::uint32_t>(2, (b->cap + 1) / 2));
    *word_ = reinterpret_cast<std::uintptr_t>(b);
  }
  Entry* e = b->entries();
  // The same lower bound as find gives the slot in key order. The key must not already be present.
  std::uint32_t lo = 0, hi = b->count;
  while (lo < hi) {
    std::uint32_t mid = (lo + hi) / 2;
    if (keys.less(e[mid].key(), key)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::memmove(&e[lo + 1], &e[lo], (b->count - lo) * sizeof(Entry));
  // The new entry has no side flag, a zero tag and a zero delta until the caller sets it.
  e[lo] = Entry{};
  e[lo].key_tag = key;
  ++b->count;
  return e[lo];
}

void MapRef::erase(Entry* entry) {
  MapBody* b = body();
  Entry* e = b->entries();
  auto at = static_cast<std::uint32_t>(entry - e);
  // Capacity is kept; only count shrinks.
  std::memmove(&e[at], &e[at + 1], (b->count - at - 1) * sizeof(Entry));
  --b->count;
}

void MapRef::assign(std::span<const Entry> entries) {
  destroy_map(*word_);
  *word_ = 0;
  // An empty list leaves the word 0, the empty map.
  if (entries.empty()) return;
  MapBody* b = new_body(static_cast<std::uint32_t>(entries.size()));
  std::memcpy(b->entries(), entries.data(), entries.size() * sizeof(Entry));
  b->count = static_cast<std::uint32_t>(entries.size());
  *word_ = reinterpret_cast<std::uintptr_t>(b);
}

// ---- objects

Object& ObjectTable::append() {
  // A new chunk of 1024 headers starts whenever size_ reaches a multiple of 1024, and existing
  // headers never move.
  if ((size_ & kChunkMask) == 0) chunks_.push_back(std::make_unique<Object[]>(kChunkMask + 1));
  return (*this)[size_++];
}

ObjectTable::~ObjectTable() {
  for (std::uint32_t i = 0; i < size_; ++i) {
    Object& o = (*this)[i];
    if (o.type == ObjType::Map) {
      destroy_map(o.body);
    } else {
      destroy_seq(o.body);
    }
    o.body = 0;
  }
}

std::uint32_t ObjectTable::find(OpId id) const {
  // The root is never in the slots, so slot value 0 can mean empty.
  if (id.counter == 0) return 0;
  if (slots_.empty()) return kNone;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(id) & mask;; i = (i + 1) & mask) {
    std::uint32_t s = slots_[i];
    if (s == 0) return kNone;
    const Object& o = (*this)[s];
    if (o.counter == id.counter && o.actor == id.actor) return s;
  }
}

void ObjectTable::grow(std::size_t size) {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(size, 0);
  std::size_t mask = slots_.size() - 1;
  for (std::uint32_t s : old) {
    if (s != 0) place(s, mask);
  }
}

void ObjectTable::place(std::uint32_t number, std::size_t mask) {
  std::size_t i = home((*this)[number].id()) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = number;
}

std::uint32_t ObjectTable::add_unindexed(OpId id, ObjType type, std::uint32_t stamp) {
  std::uint32_t number = size_;
  Object& o = append();
  o.counter = id.counter;
  o.actor = id.actor;
  o.type = type;
  o.stamp = stamp;
  return number;
}

void ObjectTable::index_all() {
  // Half full at most: the next writes must not have to grow it (a rehash of a large table).
  std::size_t size = 64;
  while ((std::size_t{size_} + 1) * 2 > size) size *= 2;
  slots_.assign(size, 0);
  // indexed_ counts the objects in the slots (all but the root) so that add's load check sees
  // them.
  indexed_ = size_ - 1;
  // Objects in the order of their home slots, by a counting sort over blocks of 64 slots:
  // placing them in that order writes the table front to back instead of at random.
  const std::size_t mask = size - 1;
  const std::size_t blocks = size / 64;
  std::vector<std::uint32_t> start(blocks + 1, 0);
  std::vector<std::uint32_t> homes(size_);
  for (std::uint32_t n = 1; n < size_; ++n) {
    homes[n] = static_cast<std::uint32_t>(home((*this)[n].id()) & mask);
    // start[b + 1] counts objects homed in block b. The prefix sum below turns the counts into
    // each block's first index in order.
    ++start[homes[n] / 64 + 1];
  }
  for (std::size_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
  std::vector<std::uint32_t> order(size_ > 0 ? size_ - 1 : 0);
  for (std::uint32_t n = 1; n < size_; ++n) order[start[homes[n] / 64]++] = n;
  for (std::uint32_t n : order) place(n, mask);
}

std::uint32_t ObjectTable::add(OpId id, ObjType type, std::uint32_t parent, std::uint32_t stamp) {
  // Filled to at most 70%: probes stay short with 4-byte slots.
  if ((indexed_ + 1) * 10 > slots_.size() * 7) grow(slots_.empty() ? 64 : slots_.size() * 2);
  std::uint32_t number = size_;
  Object& o = append();
  o.counter = id.counter;
  o.actor = id.actor;
  o.type = type;
  o.parent = parent;
  o.stamp = stamp;
  place(number, slots_.size() - 1);
  ++indexed_;
  return number;
}

// ---- values kept aside

const std::vector<ValueOp>* SideValues::find_map(std::uint32_t object, std::uint32_t key) const {
  // The pointer refers into the map's node, which stays put until that entry is erased.
  auto it = maps_.find(map_key(object, key));
  return it == maps_.end() ? nullptr : &it->second;
}

const std::vector<ValueOp>* SideValues::find_elem(const ElemKey& key) const {
  auto it = elems_.find(key);
  return it == elems_.end() ? nullptr : &it->second;
}

}  // namespace crdt::detail
