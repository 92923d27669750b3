/*
 * Stores the items of a list or text as runs in a Seq, whose storage word is 0 when empty, a
 * pointer to one lone leaf, or a SeqTree pointer tagged with low bit 1. A lone leaf starts at
 * capacity 1 and grows by realloc up to kLeafCap. When a full leaf needs more room, make_room
 * turns it into a SeqTree: a B-tree of Nodes whose per-child visible counts let find_visible
 * descend by index, with leaves chained by next and numbered for side tables. An item is a run of
 * one actor's consecutive ids; inserts extend or split runs, deletes isolate one element and merge
 * deleted neighbours. Every change reports count deltas through add_visible so node counts and the
 * cached lookup hint stay correct.
 */
#include "seq.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace crdt::detail {

namespace {

// Only the thresholds are checked, so any byte from 0x80 up to 0xDF, continuation bytes included,
// counts as 2; 0xE2 gives 3.
std::size_t lead_length(unsigned char c) {
  return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// The Items follow the Leaf header in one malloc block, and placement new constructs only the
// header. The block must go back through free_leaf, not delete.
Leaf* new_leaf(std::uint16_t cap) {
  void* p = std::malloc(sizeof(Leaf) + std::size_t{cap} * sizeof(Item));
  if (!p) throw std::bad_alloc();
  Leaf* leaf = new (p) Leaf;
  leaf->cap = cap;
  return leaf;
}

// Only a lone leaf is resized: nothing else points at it.
Leaf* resize_leaf(Leaf* leaf, std::uint16_t cap) {
  // realloc may move the block, so the caller must replace every pointer it holds to the old leaf.
  void* p = std::realloc(leaf, sizeof(Leaf) + std::size_t{cap} * sizeof(Item));
  if (!p) throw std::bad_alloc();
  leaf = static_cast<Leaf*>(p);
  leaf->cap = cap;
  return leaf;
}

void free_leaf(Leaf* leaf) {
  std::free(leaf);
}

// Sums run lengths of all items, deleted ones included; leaves keep only their visible count.
std::uint64_t total_in(const Leaf& leaf) {
  std::uint64_t t = 0;
  for (std::uint32_t i = 0; i < leaf.n; ++i) t += leaf[i].len;
  return t;
}

std::uint32_t visible_in(const Leaf& leaf) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < leaf.n; ++i) v += leaf[i].visible_len();
  return v;
}

// Runs that may become one: one actor's consecutive ids, both shown with adjacent bytes or
// both deleted.
bool can_join(const Item& a, const Item& b) {
  // A run of actor 3 at counter 10 with length 4 joins a run of actor 3 starting at 14, but not
  // one starting at 15. kMaxRun bounds a run's length, which find_id relies on.
  if (!a.is_run() || !b.is_run() || a.actor != b.actor || a.counter + a.len != b.counter ||
      a.len + b.len > kMaxRun || a.visible() != b.visible()) {
    return false;
  }
  // Visible runs also need their text bytes adjacent in the arena so that one arena reference can
  // cover both; deleted runs hold no bytes.
  return !a.visible() || StringArena::adjacent(a.bits, b.bits);
}

void join_into(Item& a, const Item& b) {
  // A deleted run keeps its bits unchanged.
  if (a.visible()) a.bits = StringArena::joined(a.bits, b.bits);
  a.len = static_cast<std::uint16_t>(a.len + b.len);
}

void remove_item(Leaf& leaf, std::uint32_t slot) {
  // Shifts the later items left by one; the caller is responsible for any count changes.
  std::memmove(&leaf[slot], &leaf[slot + 1], (leaf.n - slot - 1) * sizeof(Item));
  --leaf.n;
}

}  // namespace

// Walks k code points from the start and stops at the string's end. For "ab" with k = 5 it gives
// 2.
std::size_t utf8_offset(std::string_view s, std::size_t k) {
  std::size_t at = 0;
  for (; k > 0 && at < s.size(); --k) at += lead_length(static_cast<unsigned char>(s[at]));
  return at;
}

// Fails when s holds fewer than k code points, or when the last lead byte claims more bytes than
// remain.
bool utf8_prefix(std::string_view s, std::size_t k, std::size_t& bytes) {
  std::size_t at = 0;
  for (; k > 0; --k) {
    if (at >= s.size()) return false;
    at += lead_length(static_cast<unsigned char>(s[at]));
  }
  if (at > s.size()) return false;
  bytes = at;
  return true;
}

// Expects at to start a complete sequence. For the bytes C3 A9, n = 2 and cp = (0x03 << 6) | 0x29
// = 0xE9.
char32_t utf8_at(std::string_view s, std::size_t at, std::size_t* length) {
  auto c = static_cast<unsigned char>(s[at]);
  std::size_t n = lead_length(c);
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t i = 1; i < n; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  if (length) *length = n;
  return cp;
}

// ---- the tree

class SeqTree {
 public:
  // Adopts a full lone leaf.
  explicit SeqTree(Leaf* leaf)
      : root_(leaf),
        root_is_leaf_(true),
        first_(leaf),
        last_(leaf),
        leaves_{leaf},
        parent_of_leaf_{nullptr},
        slot_of_leaf_{0} {
    // The adopted leaf becomes number 0 with a null parent, matching the side vectors set up
    // above. Its visible count is taken as already correct, while the total is recomputed because
    // leaves do not store it.
    leaf->number = 0;
    visible_ = leaf->visible;
    total_ = total_in(*leaf);
  }
  // Builds from items in order, leaves full: most long lists only grow at their end.
  explicit SeqTree(std::span<const Item> items);
  // The tree owns every node and leaf below root_, so copying is disabled.
  ~SeqTree() { destroy(root_, root_is_leaf_); }
  SeqTree(const SeqTree&) = delete;
  SeqTree& operator=(const SeqTree&) = delete;

  std::uint64_t visible() const { return visible_; }
  std::uint64_t total() const { return total_; }
  Leaf* first() const { return first_; }

  Pos find_visible(std::size_t index);
  Pos find_id(OpId id);
  // Moves the items from `half` on into a new leaf after `leaf`.
  Leaf* split_leaf(Leaf* leaf, std::uint32_t half);
  void add_counts(Leaf* leaf, std::int64_t visible, std::int64_t total);
  // Before the first find_id builds the index, nothing is recorded; that build covers all leaves
  // anyway.
  void added_item(Leaf* leaf, std::uint32_t slot) {
    if (indexed_) index_.set(leaf->items()[slot].id(), leaf->number);
  }
  // The hint is a Pos, so it must be dropped whenever items move or visible indices shift.
  void forget_hint() { hint_.leaf = nullptr; }
  // Lets a caller that reached a position another way seed the next find_visible, for example when
  // stepping forward by one.
  void remember(Pos at, std::size_t index) {
    hint_ = at;
    hint_index_ = index;
  }

 private:
  static void destroy(void* node, bool is_leaf);
  // A child's parent and its slot there.
  void link(void* child, bool is_leaf, Node* parent, std::uint32_t slot) {
    if (is_leaf) {
      auto number = static_cast<Leaf*>(child)->number;
      parent_of_leaf_[number] = parent;
      slot_of_leaf_[number] = slot;
    } else {
      static_cast<Node*>(child)->parent = parent;
      static_cast<Node*>(child)->slot = slot;
    }
  }
  std::pair<Node*, std::uint32_t> link_of(const void* child, bool is_leaf) const {
    if (is_leaf) {
      auto number = static_cast<const Leaf*>(child)->number;
      return {parent_of_leaf_[number], slot_of_leaf_[number]};
    }
    const Node* n = static_cast<const Node*>(child);
    return {n->parent, n->slot};
  }
  void index_leaf(const Leaf* leaf);
  void insert_child(void* after, bool after_is_leaf, void* child, std::vector<Node*>& dirty);
  void recount_up(void* from, bool is_leaf);
  Pos descend(std::size_t index) const;
  // Numbers are assigned in creation order and serve as indices into leaves_, parent_of_leaf_ and
  // slot_of_leaf_.
  Leaf* number_leaf(Leaf* leaf) {
    leaf->number = static_cast<std::uint32_t>(leaves_.size());
    leaves_.push_back(leaf);
    parent_of_leaf_.push_back(nullptr);
    slot_of_leaf_.push_back(0);
    return leaf;
  }

  void* root_;
  bool root_is_leaf_;
  Leaf* first_;
  Leaf* last_;
  std::vector<Leaf*> leaves_;                // by number
  std::vector<Node*> parent_of_leaf_;        // by number
  std::vector<std::uint32_t> slot_of_leaf_;  // by number: its slot in its parent
  std::uint64_t visible_ = 0;
  std::uint64_t total_ = 0;
  // Keyed by each item's first id only; ids inside a run are found by stepping back, as in
  // find_id.
  IdIndex<std::uint32_t> index_;  // item start id -> leaf number
  bool indexed_ = false;
  Pos hint_;  // the last find_visible answer (leaf null: none)
  std::size_t hint_index_ = 0;
};

// Requires non-empty items, since the root is taken from level.front(); assign calls this only
// past kLeafCap items.
SeqTree::SeqTree(std::span<const Item> items) : root_(nullptr), root_is_leaf_(true) {
  constexpr std::uint32_t leaf_fill = kLeafCap;
  // Leaves are packed full, while nodes take three quarters of kNodeCap to leave room before their
  // first split.
  constexpr std::uint32_t node_fill = kNodeCap * 3 / 4;
  struct Built {
    void* node;
    std::uint64_t visible;
  };
  std::vector<Built> level;
  Leaf* prev = nullptr;
  // Consecutive chunks of kLeafCap items each fill one new leaf, and only the last chunk may be
  // shorter.
  for (std::size_t at = 0; at < items.size(); at += leaf_fill) {
    Leaf* leaf = number_leaf(new_leaf(kLeafCap));
    auto count = static_cast<std::uint16_t>(std::min<std::size_t>(leaf_fill, items.size() - at));
    std::memcpy(leaf->items(), items.data() + at, count * sizeof(Item));
    leaf->n = count;
    leaf->visible = visible_in(*leaf);
    if (prev) prev->next = leaf;
    prev = leaf;
    visible_ += leaf->visible;
    total_ += total_in(*leaf);
    level.push_back({leaf, leaf->visible});
  }
  first_ = static_cast<Leaf*>(level.front().node);
  last_ = prev;
  bool children_are_leaves = true;
  // Groups the current level into parents until a single node remains; children_are_leaves records
  // what the current level holds.
  while (level.size() > 1) {
    std::vector<Built> up;
    for (std::size_t at = 0; at < level.size(); at += node_fill) {
      auto* node = new Node;
      node->leaves = children_are_leaves;
      std::uint64_t v = 0;
      std::size_t end = std::min(level.size(), at + node_fill);
      for (std::size_t i = at; i < end; ++i) {
        std::uint32_t k = node->n++;
        node->visible[k] = level[i].visible;
        node->child[k] = level[i].node;
        v += level[i].visible;
        link(level[i].node, children_are_leaves, node, k);
      }
      up.push_back({node, v});
    }
    level = std::move(up);
    children_are_leaves = false;
  }
  root_ = level.front().node;
  root_is_leaf_ = children_are_leaves;
}

// Frees leaves with free_leaf and nodes with delete, recursing through every child.
void SeqTree::destroy(void* node, bool is_leaf) {
  if (!node) return;
  if (is_leaf) {
    free_leaf(static_cast<Leaf*>(node));
    return;
  }
  Node* inner = static_cast<Node*>(node);
  for (std::uint32_t i = 0; i < inner->n; ++i) destroy(inner->child[i], inner->leaves);
  delete inner;
}

void SeqTree::index_leaf(const Leaf* leaf) {
  for (std::uint32_t i = 0; i < leaf->n; ++i) index_.set((*leaf)[i].id(), leaf->number);
}

// Signed deltas are applied to the unsigned counters through int64 casts, so hiding one character
// passes visible -1 and total 0.
void SeqTree::add_counts(Leaf* leaf, std::int64_t visible, std::int64_t total) {
  visible_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(visible_) + visible);
  total_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(total_) + total);
  leaf->visible = static_cast<std::uint32_t>(static_cast<std::int64_t>(leaf->visible) + visible);
  // Nodes track only visible counts, so an unchanged visible count needs no upward walk and leaves
  // the hint's indices valid.
  if (visible == 0) return;
  hint_.leaf = nullptr;
  auto [p, k] = link_of(leaf, true);
  // Each step moves to the parent using the current node's own slot, adjusting one entry per level
  // up to the root.
  for (; p; k = p->slot, p = p->parent) {
    p->visible[k] = static_cast<std::uint64_t>(static_cast<std::int64_t>(p->visible[k]) + visible);
  }
}

// Places `child` right after `after` under the same parent, splitting full nodes upward.
// Only structure changes here; the caller recounts every node in `dirty`.
void SeqTree::insert_child(void* after, bool after_is_leaf, void* child,
                           std::vector<Node*>& dirty) {
  auto [parent, k] = link_of(after, after_is_leaf);
  // When after is the root, a new root takes both as children and the tree grows one level.
  if (!parent) {
    auto* root = new Node;
    root->leaves = after_is_leaf;
    root->n = 2;
    root->child[0] = after;
    root->child[1] = child;
    link(after, after_is_leaf, root, 0);
    link(child, after_is_leaf, root, 1);
    root_ = root;
    root_is_leaf_ = false;
    dirty.push_back(root);
    return;
  }
  // A full parent gives its upper half to a new sibling; the sibling is inserted after the parent
  // one level up, which may split further up or create a new root.
  if (parent->n == kNodeCap) {
    auto* right = new Node;
    right->leaves = parent->leaves;
    constexpr std::uint32_t half = kNodeCap / 2;
    for (std::uint32_t i = half; i < kNodeCap; ++i) {
      std::uint32_t j = i - half;
      right->visible[j] = parent->visible[i];
      right->child[j] = parent->child[i];
      link(right->child[j], right->leaves, right, j);
    }
    right->n = kNodeCap - half;
    parent->n = half;
    dirty.push_back(right);
    dirty.push_back(parent);
    insert_child(parent, false, right, dirty);
    // If after was in the upper half, the new child now belongs in right at the shifted slot.
    if (k >= half) {
      parent = right;
      k -= half;
    }
  }
  // Shifts later children right and relinks them, since each child's recorded slot must match its
  // position.
  for (std::uint32_t i = parent->n; i > k + 1; --i) {
    parent->visible[i] = parent->visible[i - 1];
    parent->child[i] = parent->child[i - 1];
    link(parent->child[i], parent->leaves, parent, i);
  }
  link(child, after_is_leaf, parent, k + 1);
  // A placeholder count; the caller's recount_up calls fill in the real one.
  parent->visible[k + 1] = 0;
  parent->child[k + 1] = child;
  ++parent->n;
}

// Rebuilds the parent's entry for each node on the path from the node's own total, summing node
// entries. This makes it independent of any earlier, possibly stale entries.
void SeqTree::recount_up(void* from, bool is_leaf) {
  void* c = from;
  auto [p, k] = link_of(from, is_leaf);
  for (; p; c = p, k = p->slot, p = p->parent, is_leaf = false) {
    std::uint64_t v = 0;
    if (is_leaf) {
      v = static_cast<Leaf*>(c)->visible;
    } else {
      const Node* n = static_cast<Node*>(c);
      for (std::uint32_t i = 0; i < n->n; ++i) v += n->visible[i];
    }
    p->visible[k] = v;
  }
}

Leaf* SeqTree::split_leaf(Leaf* leaf, std::uint32_t half) {
  // Items move between leaves, so a cached Pos could point at the wrong slot.
  hint_.leaf = nullptr;
  Leaf* right = number_leaf(new_leaf(kLeafCap));
  std::memcpy(right->items(), leaf->items() + half, (leaf->n - half) * sizeof(Item));
  right->n = static_cast<std::uint16_t>(leaf->n - half);
  leaf->n = static_cast<std::uint16_t>(half);
  right->visible = visible_in(*right);
  // The right leaf's visible count is computed and subtracted, so the left leaf keeps its count
  // without a rescan.
  leaf->visible -= right->visible;
  right->next = leaf->next;
  leaf->next = right;
  if (last_ == leaf) last_ = right;
  std::vector<Node*> dirty;
  insert_child(leaf, true, right, dirty);
  // Both halves are recounted first, then every node created or shrunk by splits, so each entry
  // ends up matching its child.
  recount_up(leaf, true);
  recount_up(right, true);
  for (Node* d : dirty) recount_up(d, false);
  // Only the moved items need their leaf number updated; those left behind keep theirs.
  if (indexed_) index_leaf(right);
  return right;
}

// Skips children while the index passes their counts, but never past the last child. With counts
// 5, 3, 7 and index 9, it skips 5 and then 3 and enters child 2 at index 1.
Pos SeqTree::descend(std::size_t index) const {
  const void* node = root_;
  bool is_leaf = root_is_leaf_;
  while (!is_leaf) {
    const Node* inner = static_cast<const Node*>(node);
    std::uint32_t k = 0;
    while (k + 1 < inner->n && index >= inner->visible[k]) {
      index -= inner->visible[k];
      ++k;
    }
    node = inner->child[k];
    is_leaf = inner->leaves;
  }
  Leaf* leaf = const_cast<Leaf*>(static_cast<const Leaf*>(node));
  for (std::uint32_t i = 0; i < leaf->n; ++i) {
    std::uint32_t v = (*leaf)[i].visible_len();
    if (index < v) return {leaf, i, static_cast<std::uint32_t>(index)};
    index -= v;
  }
  // An index past the end yields slot n of the last leaf reached.
  return {leaf, leaf->n, 0};  // out of range: callers check first
}

Pos SeqTree::find_visible(std::size_t index) {
  // A repeated index returns the cached Pos without any search.
  if (hint_.leaf && index == hint_index_) return hint_;
  if (hint_.leaf && index == hint_index_ + 1) {
    // The next visible element, scanning at most the rest of this leaf and one more: past a
    // longer run of tombstones the descent is cheaper.
    const Item& at = hint_.item();
    // The next index is the next element of the same run while an offset remains, because the
    // hinted run is visible.
    if (hint_.offset + 1 < at.len) {
      ++hint_.offset;
      hint_index_ = index;
      return hint_;
    }
    Leaf* leaf = hint_.leaf;
    std::uint32_t from = hint_.slot + 1;
    // Scans the rest of this leaf and then the next leaf for a visible item; otherwise it falls
    // back to descend.
    for (int leaves = 0; leaves < 2 && leaf; ++leaves, leaf = leaf->next, from = 0) {
      for (std::uint32_t i = from; i < leaf->n; ++i) {
        if ((*leaf)[i].visible()) {
          hint_ = {leaf, i, 0};
          hint_index_ = index;
          return hint_;
        }
      }
    }
  }
  Pos found = descend(index);
  // Only in-range answers are cached.
  if (found.slot < found.leaf->n) {
    hint_ = found;
    hint_index_ = index;
  }
  return found;
}

Pos SeqTree::find_id(OpId id) {
  // The index is built on first use by walking the leaf chain, so lists never searched by id never
  // pay for it.
  if (!indexed_) {
    indexed_ = true;
    for (const Leaf* l = first_; l; l = l->next) index_leaf(l);
  }
  // Items are indexed by their first id; a run holds at most kMaxRun ids after it.
  for (std::uint64_t back = 0; back < kMaxRun && back < id.counter; ++back) {
    std::uint32_t number = index_.get(OpId{id.counter - back, id.actor}, UINT32_MAX);
    if (number == UINT32_MAX) continue;
    Leaf* leaf = leaves_[number];
    for (std::uint32_t i = 0; i < leaf->n; ++i) {
      const Item& it = (*leaf)[i];
      if (it.contains(id)) return {leaf, i, static_cast<std::uint32_t>(id.counter - it.counter)};
    }
    // A first id left behind by a join into a run that later moved to another leaf: the
    // run's own first id is further back.
  }
  // An empty Pos signals that no item holds the id.
  return {};
}

// ---- the view

void destroy_seq(std::uintptr_t word) {
  // A zero word is an empty sequence, and the low bit separates a tagged tree pointer from a lone
  // leaf.
  if (word == 0) return;
  if (word & 1) {
    delete reinterpret_cast<SeqTree*>(word & ~std::uintptr_t{1});
  } else {
    free_leaf(reinterpret_cast<Leaf*>(word));
  }
}

// Valid only while the word holds a tree; tree_first has the same requirement.
std::size_t Seq::tree_visible() const {
  return tree()->visible();
}

std::size_t Seq::total() const {
  if (SeqTree* t = tree()) return t->total();
  Leaf* l = lone();
  return l ? total_in(*l) : 0;
}

Leaf* Seq::tree_first() const {
  return tree()->first();
}

// The lone-leaf path dereferences the leaf, so it expects a non-empty sequence and scans linearly
// like descend.
Pos Seq::find_visible(std::size_t index) const {
  if (SeqTree* t = tree()) return t->find_visible(index);
  Leaf* leaf = lone();
  for (std::uint32_t i = 0; i < leaf->n; ++i) {
    std::uint32_t v = (*leaf)[i].visible_len();
    if (index < v) return {leaf, i, static_cast<std::uint32_t>(index)};
    index -= v;
  }
  return {leaf, leaf->n, 0};
}

Pos Seq::find_id(OpId id) const {
  if (SeqTree* t = tree()) return t->find_id(id);
  Leaf* leaf = lone();
  if (!leaf) return {};
  for (std::uint32_t i = 0; i < leaf->n; ++i) {
    const Item& it = (*leaf)[i];
    if (it.contains(id)) return {leaf, i, static_cast<std::uint32_t>(id.counter - it.counter)};
  }
  return {};
}

// A lone leaf keeps only its visible count and computes its total on demand. In a tree, a total
// change also drops the hint, because items were added.
void Seq::add_visible(Leaf* leaf, std::int64_t delta, std::int64_t total) {
  if (SeqTree* t = tree()) {
    t->add_counts(leaf, delta, total);
    if (total != 0) t->forget_hint();
    return;
  }
  leaf->visible = static_cast<std::uint32_t>(static_cast<std::int64_t>(leaf->visible) + delta);
}

void Seq::added_item(Leaf* leaf, std::uint32_t slot) {
  if (SeqTree* t = tree()) {
    t->added_item(leaf, slot);
    t->forget_hint();
  }
}

// Ensures at.leaf can take extra more items, possibly moving at to a reallocated leaf or to the
// new right half of a split.
void Seq::make_room(Pos& at, std::uint32_t extra) {
  Leaf* leaf = at.leaf;
  if (leaf->n + extra <= leaf->cap) return;
  if (!tree()) {
    // Capacity doubles, rises to at least what is needed, and is capped at kLeafCap; a full leaf
    // of capacity 4 needing one more grows to 8.
    auto want = static_cast<std::uint16_t>(std::min<std::uint32_t>(
        kLeafCap, std::max<std::uint32_t>(leaf->n + extra, leaf->cap * 2u)));
    // realloc may move the leaf, so the storage word and the Pos are updated to the returned
    // pointer.
    leaf = resize_leaf(leaf, want);
    *word_ = reinterpret_cast<std::uintptr_t>(leaf);
    at.leaf = leaf;
    if (leaf->n + extra <= leaf->cap) return;
    // A lone leaf already at kLeafCap becomes the first leaf of a tree.
    auto* t = new SeqTree(leaf);
    *word_ = reinterpret_cast<std::uintptr_t>(t) | 1;
  }
  // Appending at a leaf's end (a conversation growing) leaves the leaf full and starts the
  // next one, so that a list built by appends fills its leaves.
  Leaf* right = tree()->split_leaf(leaf, at.slot >= leaf->n ? leaf->n : leaf->n / 2u);
  // After the split, leaf->n is the cut point. An append at the old end therefore lands at slot 0
  // of the new right leaf.
  if (at.slot >= leaf->n) {
    at.slot -= leaf->n;
    at.leaf = right;
  }
}

// The caller must have made room for one more item. A run of length 5 cut at offset 2 yields
// lengths 2 and 3, the second starting at counter + 2.
void Seq::split_item(Pos at, const StringArena& arena) {
  Leaf& leaf = *at.leaf;
  Item& first = leaf[at.slot];
  Item second = first;
  second.counter = first.counter + at.offset;
  second.len = static_cast<std::uint16_t>(first.len - at.offset);
  if (first.visible()) {
    std::string_view bytes = arena.get(first.bits);
    // The offset counts code points, so it is converted to bytes. For "héllo" at offset 2 the cut
    // is 3 bytes, giving "hé" and "llo".
    std::size_t cut = utf8_offset(bytes, at.offset);
    second.bits = StringArena::sub(first.bits, cut, bytes.size() - cut);
    first.bits = StringArena::sub(first.bits, 0, cut);
  }
  first.len = static_cast<std::uint16_t>(at.offset);
  std::memmove(&leaf[at.slot + 2], &leaf[at.slot + 1], (leaf.n - at.slot - 1) * sizeof(Item));
  leaf[at.slot + 1] = second;
  ++leaf.n;
  // The second half has a new first id, so it is registered in the tree's index.
  added_item(at.leaf, at.slot + 1);
}

Pos Seq::insert(Pos at, Item item, const StringArena& arena) {
  // An empty sequence gets a capacity-1 leaf, and the given Pos is replaced by its start.
  if (empty()) {
    Leaf* leaf = new_leaf(1);  // most lists and texts stay short: grown as they fill
    *word_ = reinterpret_cast<std::uintptr_t>(leaf);
    at = {leaf, 0, 0};
  }
  // Inserting inside a run needs two slots: one for the split-off tail and one for the new item.
  make_room(at, at.offset > 0 ? 2 : 1);
  if (at.offset > 0) {
    split_item(at, arena);
    at = {at.leaf, at.slot + 1, 0};
  }
  Leaf& leaf = *at.leaf;
  // Typing extends a run: a previous run of actor 1 at counter 10 with length 3 absorbs an item at
  // counter 13. The returned offset 3 points at the new element, and no new first id needs
  // indexing.
  if (at.slot > 0 && can_join(leaf[at.slot - 1], item)) {
    Item& prev = leaf[at.slot - 1];
    std::uint32_t first = prev.len;
    join_into(prev, item);
    add_visible(at.leaf, item.visible_len(), item.len);
    return {at.leaf, at.slot - 1, first};
  }
  std::memmove(&leaf[at.slot + 1], &leaf[at.slot], (leaf.n - at.slot) * sizeof(Item));
  leaf[at.slot] = item;
  ++leaf.n;
  add_visible(at.leaf, item.visible_len(), item.len);
  added_item(at.leaf, at.slot);
  return {at.leaf, at.slot, 0};
}

// Splits around the element at `at` so that it becomes an item of length 1, returning that item's
// Pos. make_room may move the Pos first.
Pos Seq::isolate(Pos at, const StringArena& arena) {
  if (at.item().len == 1) return at;
  make_room(at, 2);
  if (at.offset > 0) {
    split_item(at, arena);
    at = {at.leaf, at.slot + 1, 0};
  }
  // Cuts the remainder off after the first element, leaving the isolated item at at.slot.
  if (at.item().len > 1) split_item({at.leaf, at.slot, 1}, arena);
  return at;
}

void Seq::hide(Pos at, StringArena& arena) {
  // Items that are not runs carry no arena bytes and are never merged, so only their flag and
  // count change.
  if (!at.item().is_run()) {
    if (!at.item().visible()) return;
    at.item().flags &= static_cast<std::uint8_t>(~Item::kVisible);
    add_visible(at.leaf, -1, 0);
    return;
  }
  if (!at.item().visible()) return;
  at = isolate(at, arena);
  Leaf& leaf = *at.leaf;
  Item& piece = leaf[at.slot];
  // The isolated element's arena bytes are released before the item turns into a tombstone.
  arena.release(piece.bits);
  piece.bits = 0;
  piece.flags &= static_cast<std::uint8_t>(~Item::kVisible);
  add_visible(at.leaf, -1, 0);
  // Deleted neighbours of one actor become one run again.
  if (at.slot + 1 < leaf.n && can_join(piece, leaf[at.slot + 1])) {
    join_into(piece, leaf[at.slot + 1]);
    remove_item(leaf, at.slot + 1);
  }
  if (at.slot > 0 && can_join(leaf[at.slot - 1], piece)) {
    join_into(leaf[at.slot - 1], piece);
    remove_item(leaf, at.slot);
  }
  if (SeqTree* t = tree()) t->forget_hint();
}

// The caller has already changed the flag; this only syncs the counts with it and drops the hint.
void Seq::visibility_changed(Pos at, bool was_visible) {
  bool now = at.item().visible();
  if (now != was_visible) add_visible(at.leaf, now ? 1 : -1, 0);
  if (SeqTree* t = tree()) t->forget_hint();
}

// The method is const yet updates the tree's hint through the pointer.
void Seq::remember(Pos at, std::size_t index) const {
  if (SeqTree* t = tree()) t->remember(at, index);
}

void Seq::assign(std::span<const Item> items) {
  // Any previous content is freed first, whether it was a lone leaf or a tree.
  destroy_seq(*word_);
  *word_ = 0;
  if (items.empty()) return;
  // Up to kLeafCap items fit in a lone leaf sized exactly to them; larger inputs get a bulk-built
  // tree.
  if (items.size() <= kLeafCap) {
    Leaf* leaf = new_leaf(static_cast<std::uint16_t>(items.size()));
    std::memcpy(leaf->items(), items.data(), items.size() * sizeof(Item));
    leaf->n = static_cast<std::uint16_t>(items.size());
    leaf->visible = visible_in(*leaf);
    *word_ = reinterpret_cast<std::uintptr_t>(leaf);
    return;
  }
  auto* t = new SeqTree(items);
  *word_ = reinterpret_cast<std::uintptr_t>(t) | 1;
}

}  // namespace crdt::detail
