// Reading a list of records (messages, say) is a chain of dependent loads per record: the
// record's header, its entries, the objects they hold, their items and strings. Each load
// waits for the one before, so a reader spends much of its time waiting on memory. While one
// record is read, the ones after it are fetched level by level, each level reachable from
// what an earlier step already brought in: the waits overlap instead of adding up.
// Prefetches never fault and never change anything; a wrong guess costs only bandwidth.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "doc_impl.hpp"

namespace crdt::detail {

// How many values of one object are followed: a record rarely holds more objects than this,
// and a long nested list is better left to its own visit.
inline constexpr std::size_t kPrefetchFanOut = 16;

// Lines fetched from the start of a map's entries (a record's dozen entries) and of a short
// list's or text's leaf.
inline constexpr int kMapLines = 3;
inline constexpr int kLeafLines = 2;

inline void prefetch_lines(const void* begin, int lines) {
  const auto* p = static_cast<const char*>(begin);
  for (int i = 0; i < lines; ++i) __builtin_prefetch(p + 64 * i);
}

class RecordPrefetcher {
 public:
  // Headers, bodies, the objects and strings those hold, and the bodies of those: one level
  // more (a message's reactions) costs more than it saves.
  static constexpr int kLevels = 4;

  RecordPrefetcher(const Document::Impl& doc, const Leaf* first) : doc_(doc), leaf_(first) {}

  // Called before each element is visited: fetches kLevels elements ahead.
  void next() {
    if (!started_) {
      started_ = true;
      for (int k = 0; k < kLevels; ++k) push(upcoming());
    }
    push(upcoming());
  }

 private:
  // The object held by the next visible element, or none.
  std::uint32_t upcoming() {
    for (; leaf_; leaf_ = leaf_->next, slot_ = 0) {
      while (slot_ < leaf_->n) {
        const Item& it = (*leaf_)[slot_++];
        if (!it.visible()) continue;
        return is_object_kind(kind_of(it.tag)) ? static_cast<std::uint32_t>(it.bits)
                                               : ObjectTable::kNone;
      }
    }
    return ObjectTable::kNone;
  }

  void push(std::uint32_t object) {
    for (int k = kLevels - 1; k > 0; --k) ahead_[k] = ahead_[k - 1];
    ahead_[0] = object;
    for (int k = 0; k < kLevels; ++k) fetch(ahead_[k], k);
  }

  // Level 0 fetches the header; 1 its body; 2 the arena strings its values point at and the
  // headers of the objects it holds; k >= 3 the level k - 2 of the objects it holds.
  void fetch(std::uint32_t object, int level) const {
    if (object == ObjectTable::kNone) return;
    const Object& o = doc_.obj(object);
    if (level == 0) {
      __builtin_prefetch(&o);
      return;
    }
    if (o.body == 0) return;
    // A lone leaf's storage word is the leaf; a tree (a long list) is left to its own visit.
    const bool map = o.type == ObjType::Map;
    if (!map && (o.body & 1)) return;
    if (level == 1) {
      // Without reading the body's size: that read would wait for the very line fetched.
      prefetch_lines(reinterpret_cast<const void*>(o.body), map ? kMapLines : kLeafLines);
      return;
    }
    if (map) {
      MapRef m = o.map();
      std::size_t n = 0;
      for (const Entry *e = m.begin(), *end = m.end(); e != end && n < kPrefetchFanOut; ++e, ++n) {
        std::uint8_t tag = e->tag();
        if (is_object_kind(kind_of(tag))) {
          fetch(static_cast<std::uint32_t>(e->bits), level - 2);
        } else if (level == 2 && uses_arena(tag)) {
          __builtin_prefetch(doc_.arena().get(e->bits).data());
        }
      }
      return;
    }
    const Leaf* leaf = reinterpret_cast<const Leaf*>(o.body);
    for (std::uint32_t i = 0, n = leaf->n; i < n && i < kPrefetchFanOut; ++i) {
      const Item& it = (*leaf)[i];
      if (is_object_kind(kind_of(it.tag))) {
        fetch(static_cast<std::uint32_t>(it.bits), level - 2);
      } else if (level == 2 && it.visible() && uses_arena(it.tag)) {
        __builtin_prefetch(doc_.arena().get(it.bits).data());
      }
    }
  }

  const Document::Impl& doc_;
  const Leaf* leaf_;
  std::uint32_t slot_ = 0;
  bool started_ = false;
  std::array<std::uint32_t, kLevels> ahead_{ObjectTable::kNone, ObjectTable::kNone,
                                            ObjectTable::kNone, ObjectTable::kNone};
};

}  // namespace crdt::detail
