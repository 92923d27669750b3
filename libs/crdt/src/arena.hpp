// The bytes of a document's long strings and of its texts' characters, each stored once.
//
// Bytes go into 64 KiB chunks one after the other (a string longer than a chunk gets a chunk
// of its own); a reference is 64 bits: chunk, offset and length. Strings are never moved
// while the document is only read. Dropped strings count as garbage until the owner compacts
// the arena: copies what is still referenced into a fresh arena and rewrites the references.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace crdt::detail {

class StringArena {
 public:
  // chunk (24 bits) | offset (24 bits) | length (16 bits; kWhole: the chunk's whole size)
  using Ref = std::uint64_t;
  static constexpr std::size_t kChunkSize = 64 * 1024;
  static constexpr std::size_t kMaxInChunk = 4 * 1024;  // longer ones get their own chunk

  StringArena() = default;
  StringArena(StringArena&&) noexcept = default;
  StringArena& operator=(StringArena&&) noexcept = default;

  Ref add(std::string_view bytes);
  // Room for `size` bytes in a shared chunk (size <= kMaxInChunk), to be filled by the caller.
  std::pair<Ref, char*> reserve(std::size_t size);
  std::string_view get(Ref ref) const {
    const Chunk& c = chunks_[chunk_of(ref)];
    std::size_t length = length_of(ref);
    if (length == kWhole) length = c.size;
    return {c.data.get() + offset_of(ref), length};
  }
  // A part of a referenced range: `from` bytes in, `length` long (length < kWhole).
  static Ref sub(Ref ref, std::size_t from, std::size_t length) {
    return make(chunk_of(ref), offset_of(ref) + from, length);
  }
  // `b` starts right where `a` ends, in one shared chunk; joined(a, b) spans both.
  static bool adjacent(Ref a, Ref b) {
    return chunk_of(a) == chunk_of(b) && length_of(a) != kWhole && length_of(b) != kWhole &&
           offset_of(a) + length_of(a) == offset_of(b) && length_of(a) + length_of(b) < kWhole;
  }
  static Ref joined(Ref a, Ref b) {
    return make(chunk_of(a), offset_of(a), length_of(a) + length_of(b));
  }
  void release(Ref ref);

  // Worth compacting: a good part of what it holds is no longer referenced.
  bool wants_compaction() const { return garbage_ > (1u << 20) && garbage_ > live_; }

 private:
  static constexpr std::size_t kWhole = 0xFFFF;
  struct Chunk {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;  // capacity
    std::size_t used = 0;
    bool own = false;  // holds one long string
  };
  static Ref make(std::size_t chunk, std::size_t offset, std::size_t length) {
    return (std::uint64_t{chunk} << 40) | (std::uint64_t{offset} << 16) | length;
  }
  static std::size_t chunk_of(Ref r) { return static_cast<std::size_t>(r >> 40); }
  static std::size_t offset_of(Ref r) { return static_cast<std::size_t>((r >> 16) & 0xFFFFFF); }
  static std::size_t length_of(Ref r) { return static_cast<std::size_t>(r & 0xFFFF); }
  std::size_t new_chunk(std::size_t size);

  std::vector<Chunk> chunks_;
  std::vector<std::size_t> free_chunks_;  // slots of released own-chunk strings
  std::size_t tail_ = 0;                  // the shared chunk being filled
  bool has_tail_ = false;
  std::size_t live_ = 0;
  std::size_t garbage_ = 0;
};

}  // namespace crdt::detail
