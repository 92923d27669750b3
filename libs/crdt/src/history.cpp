/*
 * Stores each applied change's hash, dependency positions and serialized record, and reads the
 * records back. append files the hash into an open-addressed index (slots_ holds position + 1,
 * probed linearly). It also flattens the dependencies into deps_ with a running end offset per
 * change and adds the record bytes to the open block, compressing that block once it reaches
 * kBlockSize. seal finishes the last block after loading. visit_records decompresses through a
 * one-block cache and parses records in order with read_record, whose layout write_record
 * produces.
 */
#include "history.hpp"

#include <algorithm>
#include <cstring>

#include "digest.hpp"

namespace crdt::detail {

// Actor numbers are stored plus one so that 0 can end the list, and a number above actor_count
// fails. The size check bounds the list by the bytes left, since each number takes at least one
// byte. On false, out may be partly filled.
bool read_record(ByteReader& r, std::size_t actor_count, std::uint64_t position, Record& out) {
  out.actors.clear();
  for (std::uint64_t a;;) {
    if (!r.uleb(a)) return false;
    if (a == 0) break;
    if (a > actor_count || out.actors.size() > r.remaining()) return false;
    out.actors.push_back(static_cast<std::uint32_t>(a - 1));
  }
  std::uint64_t ndeps;
  if (out.actors.empty() || !r.uleb(out.seq) || !r.uleb(out.start_op) || !r.sleb(out.time) ||
      !r.prefixed(out.message) || !r.uleb_at_most(ndeps, position)) {
    return false;
  }
  if (out.seq == 0 || out.start_op == 0 || out.start_op > (std::uint64_t{1} << 62)) return false;
  out.back.clear();
  // Each distance must lie in 1..position, so a dependency is always an earlier change: at
  // position 5, a distance of 2 names position 3.
  for (std::uint64_t d = 0; d < ndeps; ++d) {
    std::uint64_t back;
    if (!r.uleb(back) || back == 0 || back > position) return false;
    out.back.push_back(back);
  }
  if (!r.uleb_at_most(out.op_count, kMaxOpsPerChange)) return false;
  for (auto& col : out.columns) {
    if (!r.prefixed(col)) return false;
  }
  return true;
}

// Writes the layout read_record parses, with no checks: actor numbers go out plus one and a 0 ends
// the list.
void write_record(std::vector<std::uint8_t>& out, const Record& rec) {
  for (std::uint32_t a : rec.actors) write_uleb(out, std::uint64_t{a} + 1);
  write_uleb(out, 0);
  write_uleb(out, rec.seq);
  write_uleb(out, rec.start_op);
  write_sleb(out, rec.time);
  write_prefixed(out, rec.message);
  write_uleb(out, rec.back.size());
  for (std::uint64_t b : rec.back) write_uleb(out, b);
  write_uleb(out, rec.op_count);
  for (const auto& col : rec.columns) write_prefixed(out, col);
}

// The hash's first 8 bytes pick the home slot. append keeps the table at most half full, so the
// forward walk always reaches an empty slot.
std::optional<std::uint32_t> History::find(const ChangeHash& hash) const {
  if (slots_.empty()) return std::nullopt;
  std::uint64_t key;
  std::memcpy(&key, hash.bytes.data(), sizeof key);  // already uniformly distributed
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key & mask;; i = (i + 1) & mask) {
    std::uint32_t s = slots_[i];
    if (s == 0) return std::nullopt;
    if (hashes_[s - 1] == hash) return s - 1;
  }
}

// Reinserts every position, the newest included, so append calls only one of this and index_add.
void History::index_grow() {
  slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
  for (std::uint32_t p = 0; p < hashes_.size(); ++p) index_add(p);
}

void History::index_add(std::uint32_t position) {
  std::uint64_t key;
  std::memcpy(&key, hashes_[position].bytes.data(), sizeof key);
  std::size_t mask = slots_.size() - 1;
  std::size_t i = key & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = position + 1;
}

void History::append(const ChangeHash& hash, std::span<const std::uint32_t> deps,
                     std::span<const std::uint8_t> record) {
  auto position = static_cast<std::uint32_t>(hashes_.size());
  hashes_.push_back(hash);
  deps_.insert(deps_.end(), deps.begin(), deps.end());
  deps_end_.push_back(static_cast<std::uint32_t>(deps_.size()));
  // Example: with 64 slots the 32nd hash is added in place (64 is not above 64), and the 33rd
  // doubles the table to 128.
  if ((hashes_.size()) * 2 > slots_.size()) {
    index_grow();
  } else {
    index_add(position);
  }
  if (blocks_.empty() || blocks_.back().packed) blocks_.push_back(Block{position, 0, false, {}});
  Block& open = blocks_.back();
  open.bytes.insert(open.bytes.end(), record.begin(), record.end());
  open.raw_size = static_cast<std::uint32_t>(open.bytes.size());
  // Blocks hold whole records, so a packed block may run past kBlockSize by its last record.
  if (open.bytes.size() >= kBlockSize) pack(open);
}

void History::pack(Block& block) {
  std::vector<std::uint8_t> packed;
  packer_.compress(block.bytes, packed);
  packed.shrink_to_fit();
  block.bytes = std::move(packed);
  block.packed = true;
  // Clears the cache mark if it names this block, so block_bytes won't serve stale bytes for it.
  if (unpacked_block_ == static_cast<std::size_t>(&block - blocks_.data())) {
    unpacked_block_ = SIZE_MAX;
  }
}

void History::seal() {
  if (!blocks_.empty() && !blocks_.back().packed) {
    Block& open = blocks_.back();
    if (open.bytes.size() >= kBlockSize / 4) {
      pack(open);
    } else {
      open.bytes.shrink_to_fit();
    }
  }
  hashes_.shrink_to_fit();
  deps_end_.shrink_to_fit();
  deps_.shrink_to_fit();
}

std::span<const std::uint8_t> History::block_bytes(std::size_t b) const {
  const Block& block = blocks_[b];
  if (!block.packed) return block.bytes;
  // One decompressed block is cached, so a span of a packed block stays valid only until another
  // packed block is read.
  if (unpacked_block_ != b) {
    // Our own compression of our own bytes: it cannot fail short of memory.
    auto raw = zstd_decompress(block.bytes, block.raw_size);
    unpacked_ = raw ? std::move(*raw) : std::vector<std::uint8_t>();
    unpacked_block_ = b;
  }
  return unpacked_;
}

void History::visit_records(std::uint32_t from, const RecordVisit& visit) const {
  if (from >= size()) return;
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), from,
                             [](std::uint32_t p, const Block& b) { return p < b.first; });
  Record record;
  // upper_bound finds the first block starting after from, and the one before it holds from.
  // Example: block starts 0, 120, 260 and from 130 give block 1.
  for (std::size_t b = static_cast<std::size_t>(it - blocks_.begin()) - 1; b < blocks_.size();
       ++b) {
    std::span<const std::uint8_t> bytes = block_bytes(b);
    ByteReader r(bytes);
    for (std::uint32_t position = blocks_[b].first; !r.at_end(); ++position) {
      const std::uint8_t* start = r.position();
      // Records vary in length, so those before from in its block are parsed and skipped. SIZE_MAX
      // lets any actor number through.
      if (!read_record(r, SIZE_MAX, position, record)) return;  // our own bytes: cannot happen
      if (position >= from &&
          !visit(position, std::span(start, static_cast<std::size_t>(r.position() - start)),
                 record)) {
        return;
      }
    }
  }
}

}  // namespace crdt::detail
