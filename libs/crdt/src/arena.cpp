/*
 * Stores and frees string bytes for the arena. Strings of at most kMaxInChunk bytes are packed one
 * after another into the current shared tail chunk, and longer ones get a chunk sized exactly to
 * them. Released own-chunk slots are recycled by new_chunk, while bytes released from shared
 * chunks only move from the live count to the garbage count until the owner compacts.
 */
#include "arena.hpp"

namespace crdt::detail {

// Reuses the most recently freed slot before growing `chunks_`, so a slot index may name a
// different string after a release. The buffer is left uninitialized because callers overwrite
// every byte they later read.
std::size_t StringArena::new_chunk(std::size_t size) {
  std::size_t slot;
  if (!free_chunks_.empty()) {
    slot = free_chunks_.back();
    free_chunks_.pop_back();
  } else {
    slot = chunks_.size();
    chunks_.emplace_back();
  }
  Chunk& c = chunks_[slot];
  c.data = std::make_unique_for_overwrite<char[]>(size);
  c.size = size;
  c.used = 0;
  c.own = false;
  return slot;
}

std::pair<StringArena::Ref, char*> StringArena::reserve(std::size_t size) {
  // When the request does not fit, a fresh 64 KiB tail is started. The unused rest of the old tail
  // is counted neither as live nor as garbage.
  if (!has_tail_ || chunks_[tail_].used + size > chunks_[tail_].size) {
    tail_ = new_chunk(kChunkSize);
    has_tail_ = true;
  }
  Chunk& c = chunks_[tail_];
  Ref ref = make(tail_, c.used, size);
  char* at = c.data.get() + c.used;
  c.used += size;
  live_ += size;
  return {ref, at};
}

StringArena::Ref StringArena::add(std::string_view bytes) {
  if (bytes.size() <= kMaxInChunk) {
    auto [ref, at] = reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    return ref;
  }
  // For a string of 70000 bytes, the length field would overflow 16 bits, so kWhole is stored and
  // get() reads the chunk's size instead. A string of 5000 bytes keeps its exact length.
  std::size_t slot = new_chunk(bytes.size());
  Chunk& c = chunks_[slot];
  c.own = true;
  std::memcpy(c.data.get(), bytes.data(), bytes.size());
  c.used = bytes.size();
  live_ += bytes.size();
  return make(slot, 0, bytes.size() < kWhole ? bytes.size() : kWhole);
}

void StringArena::release(Ref ref) {
  std::size_t slot = chunk_of(ref);
  Chunk& c = chunks_[slot];
  if (c.own) {
    // A string with a chunk of its own: its memory goes back at once.
    live_ -= c.used;
    c = Chunk{};
    free_chunks_.push_back(slot);
    return;
  }
  // Bytes in a shared chunk cannot be reclaimed one by one, so they only count towards
  // wants_compaction().
  live_ -= length_of(ref);
  garbage_ += length_of(ref);
}

}  // namespace crdt::detail
