// The changes a document has applied, in causal order, kept compactly: per change its hash,
// author, sequence number, ops and dependencies, and its record, the fields and op columns as
// a save writes them:
//
//   author + 1 | other actors + 1 ... | 0 | seq | start op | time (sleb) | message (prefixed) |
//   dependency count | distances back to each dependency | op count | 12 prefixed columns
//
// with actors numbered by the document's actor table. Records are packed into blocks; each
// full block is zstd-compressed. A Change is rebuilt from its record on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "byte_io.hpp"
#include "change_codec.hpp"
#include "crdt/change.hpp"
#include "digest.hpp"

namespace crdt::detail {

// A record's fields, as read from its bytes (views into them).
struct Record {
  std::vector<std::uint32_t> actors;  // author first, as actor numbers
  std::uint64_t seq = 0;
  std::uint64_t start_op = 0;
  std::int64_t time = 0;
  std::string_view message;
  std::vector<std::uint64_t> back;  // distances to the dependencies, in the change's order
  std::uint64_t op_count = 0;
  std::array<std::span<const std::uint8_t>, kColumnCount> columns;
};

// Reads one record; false on a malformed one. `actor_count` bounds the actor numbers,
// `position` the distances.
bool read_record(ByteReader& r, std::size_t actor_count, std::uint64_t position, Record& out);
void write_record(std::vector<std::uint8_t>& out, const Record& record);

class History {
 public:
  History() = default;
  History(const History&) = default;
  History& operator=(const History&) = default;
  History(History&&) noexcept = default;
  History& operator=(History&&) noexcept = default;

  std::uint32_t size() const { return static_cast<std::uint32_t>(deps_end_.size()); }
  bool empty() const { return deps_end_.empty(); }
  const ChangeHash& hash(std::uint32_t i) const { return hashes_[i]; }
  std::optional<std::uint32_t> find(const ChangeHash& hash) const;
  bool contains(const ChangeHash& hash) const { return find(hash).has_value(); }
  // Positions of the change's dependencies, in the change's order.
  std::span<const std::uint32_t> deps(std::uint32_t i) const {
    std::uint32_t from = i == 0 ? 0 : deps_end_[i - 1];
    return std::span(deps_).subspan(from, deps_end_[i] - from);
  }

  // Adds a change whose record is `record` (bytes as above) and whose dependencies are `deps`
  // (positions, in the change's order).
  void append(const ChangeHash& hash, std::span<const std::uint32_t> deps,
              std::span<const std::uint8_t> record);
  // Visits the records of changes from..size() in order: visit(position, record bytes, the
  // record read), until it returns false.
  using RecordVisit =
      std::function<bool(std::uint32_t, std::span<const std::uint8_t>, const Record&)>;
  void visit_records(std::uint32_t from, const RecordVisit& visit) const;
  // Packs the open block even when not full (a loaded history, once complete).
  void seal();

 private:
  struct Block {
    std::uint32_t first = 0;     // position of its first change
    std::uint32_t raw_size = 0;  // bytes before compression
    bool packed = false;
    std::vector<std::uint8_t> bytes;
  };
  static constexpr std::size_t kBlockSize = 64 * 1024;

  void index_add(std::uint32_t position);
  void index_grow();
  std::span<const std::uint8_t> block_bytes(std::size_t block) const;
  void pack(Block& block);

  std::vector<ChangeHash> hashes_;
  std::vector<std::uint32_t> deps_end_;  // where each change's dependencies end in deps_
  std::vector<std::uint32_t> deps_;
  std::vector<std::uint32_t> slots_;  // position + 1, 0 empty
  std::vector<Block> blocks_;
  Compressor packer_;
  // The last block unpacked for reading.
  mutable std::vector<std::uint8_t> unpacked_;
  mutable std::size_t unpacked_block_ = SIZE_MAX;
};

}  // namespace crdt::detail
