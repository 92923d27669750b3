// The elements of a list or text in document order, deleted ones included, as 24-byte items:
// an element with its winning value, or (texts) a run of up to 64 characters inserted one
// after the other by one actor, whose UTF-8 bytes sit in the string arena.
//
// Up to kLeafCap items live in one allocation, a lone leaf that grows as needed. A longer
// sequence is a B+tree of full-size leaves whose nodes count visible elements, so that index
// lookups cost O(log n) whatever the number of tombstones; an index from item ids to leaves
// (built on the first lookup by id) finds elements by op id.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "arena.hpp"
#include "id_index.hpp"
#include "ops.hpp"
#include "values.hpp"

namespace crdt::detail {

inline constexpr std::uint16_t kMaxRun = 64;

struct Item {
  std::uint64_t counter = 0;  // the (first) element's id
  std::uint64_t bits = 0;     // an element's winning value; a visible run's arena bytes
  std::uint32_t actor = 0;
  std::uint16_t len = 1;  // elements: 1
  std::uint8_t tag = 0;   // an element's value tag, or Kind::Run
  std::uint8_t flags = 0;

  static constexpr std::uint8_t kVisible = 1;
  // The element's values are kept aside (more than one, or written by an op other than the
  // insert); bits and tag still show the winner.
  static constexpr std::uint8_t kSide = 2;

  bool visible() const { return flags & kVisible; }
  bool side() const { return flags & kSide; }
  bool is_run() const { return kind_of(tag) == Kind::Run; }
  std::uint32_t visible_len() const { return visible() ? len : 0; }
  OpId id_at(std::uint32_t k) const { return {counter + k, actor}; }
  OpId id() const { return {counter, actor}; }
  Val value() const { return {bits, tag}; }
  bool contains(OpId id) const {
    return id.actor == actor && id.counter >= counter && id.counter - counter < len;
  }
};

struct Node;

// 24 bytes and the items. A tree keeps each leaf's parent node by the leaf's number.
struct Leaf {
  Leaf* next = nullptr;
  std::uint32_t number = 0;   // within its tree
  std::uint32_t visible = 0;  // visible elements
  std::uint16_t n = 0;
  std::uint16_t cap = 0;

  Item* items() { return reinterpret_cast<Item*>(this + 1); }
  const Item* items() const { return reinterpret_cast<const Item*>(this + 1); }
  Item& operator[](std::uint32_t i) { return items()[i]; }
  const Item& operator[](std::uint32_t i) const { return items()[i]; }
};

inline constexpr std::uint16_t kLeafCap = 64;
inline constexpr std::uint32_t kNodeCap = 32;

struct Node {
  Node* parent = nullptr;
  std::uint32_t slot = 0;  // in the parent
  std::uint32_t n = 0;
  bool leaves = false;  // the children are leaves
  std::array<std::uint64_t, kNodeCap> visible{};
  std::array<void*, kNodeCap> child{};
};

// Element `offset` of item `slot` of `leaf`; slot == leaf->n is the leaf's end.
struct Pos {
  Leaf* leaf = nullptr;
  std::uint32_t slot = 0;
  std::uint32_t offset = 0;

  Item& item() const { return (*leaf)[slot]; }
  OpId id() const { return item().id_at(offset); }
};

class SeqTree;

// A view of one sequence's storage word (held in its object): 0 while empty, else a lone
// leaf, or a tree (low bit set). The storage is freed by destroy_seq.
class Seq {
 public:
  explicit Seq(std::uintptr_t& word) : word_(&word) {}
  explicit Seq(const std::uintptr_t& word) : word_(const_cast<std::uintptr_t*>(&word)) {}

  bool empty() const { return *word_ == 0; }
  std::size_t visible() const {
    if (Leaf* l = lone()) return l->visible;
    return *word_ == 0 ? 0 : tree_visible();
  }
  std::size_t total() const;  // elements, deleted ones included
  Leaf* first_leaf() const {
    if (*word_ & 1) return tree_first();
    return lone();
  }

  // The index-th visible element (index < visible()). Reading i + 1 right after i steps from
  // the previous answer.
  Pos find_visible(std::size_t index) const;
  // Where an element sits; leaf null when the id is not in the sequence.
  Pos find_id(OpId id) const;
  Pos begin() const { return {first_leaf(), 0, 0}; }
  // The position just after an element (not moved on to the next leaf).
  static Pos after(Pos at) {
    if (at.offset + 1 < at.item().len) return {at.leaf, at.slot, at.offset + 1};
    return {at.leaf, at.slot + 1, 0};
  }
  // `at` moved past a leaf's end to the next leaf's first element (unchanged at the end).
  static Pos normalized(Pos at) {
    while (at.slot >= at.leaf->n && at.leaf->next) at = {at.leaf->next, 0, 0};
    return at;
  }

  // Inserts `item` before `at` (splitting the item `at` points into; any position in an empty
  // sequence); a run may join the run before it. Returns the first inserted element.
  Pos insert(Pos at, Item item, const StringArena& arena);
  // The element at `at` deleted: a run is split around it; returns the bytes it no longer
  // holds (a run's character), for the arena to drop.
  void hide(Pos at, StringArena& arena);
  // The element at `at` as an item of its own (a run split around it); returns its position.
  Pos isolate(Pos at, const StringArena& arena);
  // Keeps the counts right after an element item's visibility was changed in place.
  void visibility_changed(Pos at, bool was_visible);
  // Replaces the whole content (a loaded sequence).
  void assign(std::span<const Item> items);
  // The element at `at` is the index-th visible one: the next find_visible of it or of the one
  // after needs no descent (typing goes on where it left off).
  void remember(Pos at, std::size_t index) const;

 private:
  Leaf* lone() const { return (*word_ & 1) ? nullptr : reinterpret_cast<Leaf*>(*word_); }
  std::size_t tree_visible() const;
  Leaf* tree_first() const;
  SeqTree* tree() const {
    return (*word_ & 1) ? reinterpret_cast<SeqTree*>(*word_ & ~std::uintptr_t{1}) : nullptr;
  }
  // Room for `extra` more items in at.leaf; `at` follows its item when it moves.
  void make_room(Pos& at, std::uint32_t extra);
  void split_item(Pos at, const StringArena& arena);
  void add_visible(Leaf* leaf, std::int64_t delta, std::int64_t total);
  void added_item(Leaf* leaf, std::uint32_t slot);

  std::uintptr_t* word_;
};

void destroy_seq(std::uintptr_t word);

// The UTF-8 byte offset of code point `k` of valid UTF-8 `s`.
std::size_t utf8_offset(std::string_view s, std::size_t k);
// The length in bytes of the first `k` code points of valid UTF-8 `s`; false when it holds
// fewer.
bool utf8_prefix(std::string_view s, std::size_t k, std::size_t& bytes);
// The code point starting at s[at].
char32_t utf8_at(std::string_view s, std::size_t at, std::size_t* length);

}  // namespace crdt::detail
