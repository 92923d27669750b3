/*
 * Keeps, per requested key, a hash set of maps found by their winning string under that key. It
 * also keeps, per sequence, counts of attached map elements and of those holding a non-empty
 * string under a key. lookup_for and tally_for build a structure by scanning every object the
 * first time a key is asked for, and value_changed_slow and attached_changed_slow then adjust it
 * on each write. Lookup slots hold map + 1, with kDead marking removals so probe chains stay
 * unbroken.
 */
#include "key_index.hpp"

#include <functional>

namespace crdt::detail {

// Folds high bits into the low bits that the power-of-two mask keeps.
std::size_t KeyIndex::hash(std::string_view s) {
  std::size_t h = std::hash<std::string_view>{}(s);
  return h ^ (h >> 31);
}

std::optional<std::string_view> KeyIndex::string_under(std::uint32_t map, std::uint32_t key) const {
  const Object& o = (*objects_)[map];
  if (o.type != ObjType::Map) return std::nullopt;
  const Entry* e = o.map().find(key, *keys_);
  if (!e || kind_of(e->tag()) != Kind::Str) return std::nullopt;
  // A string tagged kInArena is fetched from the arena by bits; otherwise its bytes sit in the
  // bits word itself, with aux giving the length.
  if (aux_of(e->tag()) == kInArena) return arena_->get(e->bits);
  return std::string_view(reinterpret_cast<const char*>(&e->bits), aux_of(e->tag()));
}

std::optional<std::string_view> KeyIndex::string_of_winner(const Val* v) const {
  if (!v || v->kind() != Kind::Str) return std::nullopt;
  return string_of(*v, *arena_);
}

std::uint32_t KeyIndex::holding_seq(std::uint32_t object) const {
  const Object& o = (*objects_)[object];
  // Only an attached, non-root map whose holding object is not a map counts, and that holder is
  // returned.
  if (o.type != ObjType::Map || !o.attached() || object == 0) return ObjectTable::kNone;
  if ((*objects_)[o.parent].type == ObjType::Map) return ObjectTable::kNone;
  return o.parent;
}

void KeyIndex::insert(Lookup& l, std::uint32_t map, std::string_view value) {
  // used counts dead slots too, so growing through rebuild also clears removals.
  if ((l.used + 1) * 2 > l.slots.size()) rebuild(l, std::max<std::size_t>(64, l.slots.size() * 2));
  std::size_t mask = l.slots.size() - 1;
  std::size_t i = hash(value) & mask;
  while (l.slots[i] != 0 && l.slots[i] != kDead) i = (i + 1) & mask;
  if (l.slots[i] == 0) ++l.used;
  l.slots[i] = map + 1;
}

void KeyIndex::erase(Lookup& l, std::uint32_t map, std::string_view value) {
  if (l.slots.empty()) return;
  std::size_t mask = l.slots.size() - 1;
  // The walk stops at an empty slot. A found slot becomes kDead rather than 0, so entries probed
  // past it stay reachable.
  for (std::size_t i = hash(value) & mask;; i = (i + 1) & mask) {
    if (l.slots[i] == 0) return;
    if (l.slots[i] == map + 1) {
      l.slots[i] = kDead;
      return;
    }
  }
}

void KeyIndex::rebuild(Lookup& l, std::size_t size) {
  std::vector<std::uint32_t> old = std::move(l.slots);
  std::size_t live = 0;
  for (std::uint32_t s : old) live += s != 0 && s != kDead;
  while ((live + 1) * 2 > size) size *= 2;
  l.slots.assign(size, 0);
  l.used = 0;
  std::size_t mask = size - 1;
  for (std::uint32_t s : old) {
    if (s == 0 || s == kDead) continue;
    auto value = string_under(s - 1, l.key);
    if (!value) continue;
    std::size_t i = hash(*value) & mask;
    while (l.slots[i] != 0) i = (i + 1) & mask;
    l.slots[i] = s;
    ++l.used;
  }
}

KeyIndex::Lookup& KeyIndex::lookup_for(std::uint32_t key) {
  for (Lookup& l : lookups_) {
    if (l.key == key) return l;
  }
  Lookup& l = lookups_.emplace_back();
  l.key = key;
  // Counting this key switches value_changed on for later writes.
  ++keys_in_use_;
  // The maps and their hashes first, then a table of the size they need: growing it on the
  // way would read every map's string again at each doubling.
  struct Found {
    std::uint32_t map;
    std::uint32_t hash;
  };
  std::vector<Found> found;
  for (std::uint32_t m = 0; m < objects_->size(); ++m) {
    if (auto value = string_under(m, key))
      found.push_back({m, static_cast<std::uint32_t>(hash(*value))});
  }
  // A third full at most: growing reads every map's string again.
  std::size_t size = 64;
  while ((found.size() + 1) * 3 > size) size *= 2;
  l.slots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (const Found& f : found) {
    std::size_t i = f.hash & mask;
    while (l.slots[i] != 0) i = (i + 1) & mask;
    l.slots[i] = f.map + 1;
  }
  l.used = found.size();
  return l;
}

// Counts each attached map element per sequence once; from then on attached_changed keeps the
// counts.
void KeyIndex::start_counting() {
  if (counting_) return;
  counting_ = true;
  for (std::uint32_t m = 1; m < objects_->size(); ++m) {
    std::uint32_t seq = holding_seq(m);
    if (seq != ObjectTable::kNone) ++maps_in_seq_[seq];
  }
}

KeyIndex::Tally& KeyIndex::tally_for(std::uint32_t key) {
  for (Tally& t : tallies_) {
    if (t.key == key) return t;
  }
  start_counting();
  Tally& t = tallies_.emplace_back();
  t.key = key;
  ++keys_in_use_;
  for (std::uint32_t m = 1; m < objects_->size(); ++m) {
    std::uint32_t seq = holding_seq(m);
    if (seq != ObjectTable::kNone && non_empty_under(m, key)) ++t.with_key[seq];
  }
  return t;
}

KeyIndex::Counts KeyIndex::counts(std::uint32_t seq, std::uint32_t key) {
  Counts c;
  // A key no map has holds nothing anywhere yet; its tally starts when the key is first used.
  if (key == KeyTable::kNone) {
    // Counting still starts, so maps_in_seq_ is kept from now on, while with_key stays 0.
    start_counting();
  } else {
    Tally& t = tally_for(key);
    if (auto it = t.with_key.find(seq); it != t.with_key.end()) c.with_key = it->second;
  }
  if (auto it = maps_in_seq_.find(seq); it != maps_in_seq_.end()) c.maps = it->second;
  return c;
}

namespace {

// Counts stay positive: an entry reaching zero is erased, and a decrement of an absent entry is
// ignored.
void add_to(std::unordered_map<std::uint32_t, std::uint32_t>& counts, std::uint32_t at, int delta) {
  if (delta > 0) {
    ++counts[at];
  } else if (auto it = counts.find(at); it != counts.end() && --it->second == 0) {
    counts.erase(it);
  }
}

}  // namespace

void KeyIndex::value_changed_slow(std::uint32_t map, std::uint32_t key, const Val* old_winner,
                                  const Val* new_winner) {
  auto before = string_of_winner(old_winner);
  auto after = string_of_winner(new_winner);
  // Equal covers both none and the same string, which changes nothing.
  if (before == after) return;
  for (Lookup& l : lookups_) {
    if (l.key != key) continue;
    if (before) erase(l, map, *before);
    if (after) insert(l, map, *after);
  }
  std::uint32_t seq = holding_seq(map);
  if (seq == ObjectTable::kNone) return;
  // Only a move between empty or none and a non-empty string shifts a tally: none to "x" gives 1,
  // and "a" to "b" gives 0.
  int delta = int(after && !after->empty()) - int(before && !before->empty());
  if (delta == 0) return;
  for (Tally& t : tallies_) {
    if (t.key == key) add_to(t.with_key, seq, delta);
  }
}

void KeyIndex::attached_changed_slow(std::uint32_t object, bool attached) {
  const Object& o = (*objects_)[object];
  // The same test as holding_seq without the attached flag, which is what just changed.
  if (o.type != ObjType::Map || object == 0 || (*objects_)[o.parent].type == ObjType::Map) return;
  int delta = attached ? 1 : -1;
  add_to(maps_in_seq_, o.parent, delta);
  for (Tally& t : tallies_) {
    if (non_empty_under(object, t.key)) add_to(t.with_key, o.parent, delta);
  }
}

}  // namespace crdt::detail
