// Indexes over the values of chosen map keys, made on first use and then kept by every write:
// the maps whose winning value under a key is a given string, and per sequence, how many of
// its elements are attached maps and how many of those hold a non-empty string under a key.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "objects.hpp"

namespace crdt::detail {

class KeyIndex {
 public:
  KeyIndex(const ObjectTable& objects, const KeyTable& keys, const StringArena& arena)
      : objects_(&objects), keys_(&keys), arena_(&arena) {}
  // A copy keeps nothing: it is made anew on first use.
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // Writers call these after changing a map entry's winner (old and new, null for none) and
  // after an object's attached flag changed.
  void value_changed(std::uint32_t map, std::uint32_t key, const Val* old_winner,
                     const Val* new_winner) {
    if (keys_in_use_ != 0) value_changed_slow(map, key, old_winner, new_winner);
  }
  void attached_changed(std::uint32_t object, bool attached) {
    if (counting_) attached_changed_slow(object, attached);
  }

  // Calls visit(map number) for each map whose winning value under `key` is `value`.
  template <class Visit>
  void maps_with(std::uint32_t key, std::string_view value, Visit&& visit) {
    Lookup& l = lookup_for(key);
    if (l.slots.empty()) return;
    std::size_t mask = l.slots.size() - 1;
    for (std::size_t i = hash(value) & mask;; i = (i + 1) & mask) {
      std::uint32_t s = l.slots[i];
      if (s == 0) return;
      if (s != kDead && string_under(s - 1, key) == value) visit(s - 1);
    }
  }
  struct Counts {
    std::size_t maps = 0;      // elements holding a map
    std::size_t with_key = 0;  // of those, maps holding a non-empty string under the key
  };
  // `key` may be KeyTable::kNone (a key not in the document).
  Counts counts(std::uint32_t seq, std::uint32_t key);

 private:
  static constexpr std::uint32_t kDead = UINT32_MAX;
  struct Lookup {
    std::uint32_t key = 0;
    std::vector<std::uint32_t> slots;  // map + 1; 0 empty, kDead removed
    std::size_t used = 0;              // live and dead slots
  };
  struct Tally {
    std::uint32_t key = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> with_key;  // by sequence
  };

  static std::size_t hash(std::string_view s);
  // The winning string under `key` of a map; null when there is none.
  std::optional<std::string_view> string_under(std::uint32_t map, std::uint32_t key) const;
  std::optional<std::string_view> string_of_winner(const Val* v) const;
  bool non_empty_under(std::uint32_t map, std::uint32_t key) const {
    auto s = string_under(map, key);
    return s && !s->empty();
  }
  // The sequence holding `object` when it is an attached map element; kNone otherwise.
  std::uint32_t holding_seq(std::uint32_t object) const;
  Lookup& lookup_for(std::uint32_t key);
  Tally& tally_for(std::uint32_t key);
  void start_counting();
  void insert(Lookup& l, std::uint32_t map, std::string_view value);
  void erase(Lookup& l, std::uint32_t map, std::string_view value);
  void rebuild(Lookup& l, std::size_t slots);
  void value_changed_slow(std::uint32_t map, std::uint32_t key, const Val* old_winner,
                          const Val* new_winner);
  void attached_changed_slow(std::uint32_t object, bool attached);

  const ObjectTable* objects_;
  const KeyTable* keys_;
  const StringArena* arena_;
  std::vector<Lookup> lookups_;
  std::vector<Tally> tallies_;
  std::size_t keys_in_use_ = 0;  // lookups and tallies
  bool counting_ = false;        // maps per sequence are counted
  std::unordered_map<std::uint32_t, std::uint32_t> maps_in_seq_;
};

}  // namespace crdt::detail
