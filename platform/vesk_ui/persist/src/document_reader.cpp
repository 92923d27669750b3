#include "document_reader.hpp"

#include <algorithm>
#include <cstring>

#include "store_frames.hpp"
#include "vesk_ui/persist.hpp"

namespace vesk_ui::persist {
namespace {

// One part of the file: the bytes written before frames existed, or one frame's payload.
struct Unit {
  ByteRange range;                        // in the file, header included
  std::span<const std::uint8_t> payload;  // what the document library reads
  bool legacy = false;
};

struct Split {
  std::vector<Unit> units;
  std::vector<ByteRange> damaged;
  std::optional<std::uint64_t> torn_from;
  std::string first_problem;
};

void note_damage(Split& split, std::uint64_t begin, std::uint64_t end, std::string why) {
  if (split.first_problem.empty()) split.first_problem = std::move(why);
  split.damaged.push_back({begin, end});
}

// Cuts the file into the bytes of old files, intact frames, damaged stretches and a torn tail.
Split split_file(std::span<const std::uint8_t> bytes) {
  Split split;
  std::size_t pos = 0;
  if (starts_with_document_chunk(bytes)) {
    // Written before frames existed; frames appended later follow it.
    pos = find_frame_header(bytes, 0).value_or(bytes.size());
    split.units.push_back({{0, pos}, bytes.first(pos), true});
  }
  while (pos < bytes.size()) {
    const std::span<const std::uint8_t> rest = bytes.subspan(pos);
    if (const std::optional<FrameHeader> header = read_frame_header(rest)) {
      const std::uint64_t size = kFrameHeaderSize + std::uint64_t{header->payload_length};
      if (size <= rest.size()) {
        const auto payload = rest.subspan(kFrameHeaderSize, header->payload_length);
        if (payload_intact(*header, payload)) {
          split.units.push_back({{pos, pos + size}, payload, false});
          pos += static_cast<std::size_t>(size);
          continue;
        }
      }
      // Cut short or damaged. Frames written over the rest of it (after a failed write) are
      // found by their headers; otherwise its length, which its header vouches for, is skipped.
      const std::size_t claimed_end =
          static_cast<std::size_t>(std::min<std::uint64_t>(pos + size, bytes.size()));
      const std::optional<std::size_t> inside = find_frame_header(bytes, pos + 1);
      const std::size_t next = inside && *inside < claimed_end ? *inside : claimed_end;
      if (size > rest.size() && next == bytes.size()) {
        split.torn_from = pos;  // the write of the last frame did not finish
        break;
      }
      note_damage(split, pos, next,
                  "the part at byte " + std::to_string(pos) + " does not match its checksum");
      pos = next;
      continue;
    }
    const std::optional<std::size_t> next = find_frame_header(bytes, pos + 1);
    if (!next) {
      if (looks_like_torn_frame(rest)) {
        split.torn_from = pos;
      } else {
        note_damage(split, pos, bytes.size(),
                    "the bytes from " + std::to_string(pos) + " on are not a document");
      }
      break;
    }
    note_damage(split, pos, *next,
                "the bytes from " + std::to_string(pos) + " to " + std::to_string(*next) +
                    " are not a document");
    pos = *next;
  }
  return split;
}

// Bytes of an old file, chunk by chunk: what loads is taken, a damaged chunk is skipped up to
// the next place where chunks load again.
void read_legacy(crdt::Document& doc, const Unit& unit, bool at_file_end, Split& split) {
  const std::span<const std::uint8_t> bytes = unit.payload;
  std::size_t from = 0;
  while (from < bytes.size()) {
    crdt::Result<crdt::Document> probe = crdt::Document::load(bytes.subspan(from));
    const std::size_t good = probe.ok() ? bytes.size() - from
                                        : std::min(probe.error().chunk_offset, bytes.size() - from);
    if (good > 0 && doc.load_incremental(bytes.subspan(from, good)).ok()) {
      const ByteRange read{unit.range.begin + from, unit.range.begin + from + good};
      split.units.push_back({read, bytes.subspan(from, good), true});
    }
    if (probe.ok()) return;
    const std::size_t bad = from + good;
    const crdt::Error& error = probe.error();
    std::optional<std::size_t> resume = find_document_chunk(bytes, bad + 1);
    // Candidates that do not start a chunk that loads are skipped.
    while (resume) {
      crdt::Result<crdt::Document> next = crdt::Document::load(bytes.subspan(*resume));
      if (next.ok() || next.error().chunk_offset > 0) break;
      resume = find_document_chunk(bytes, *resume + 1);
    }
    const std::size_t end = resume.value_or(bytes.size());
    if (!resume && at_file_end && error.code == crdt::ErrorCode::Truncated) {
      split.torn_from = unit.range.begin + bad;
      return;
    }
    note_damage(split, unit.range.begin + bad, unit.range.begin + end, error.message);
    from = end;
  }
}

}  // namespace

bool ReadDocument::damaged_only_at_the_end() const {
  return std::all_of(damaged.begin(), damaged.end(),
                     [&](const ByteRange& r) { return r.begin >= good_end; });
}

ReadDocument read_document(std::span<const std::uint8_t> bytes) {
  Split split = split_file(bytes);
  ReadDocument out;

  // Every part in one load: the usual case, as fast as reading the bytes. Parts after a
  // damaged one load all the same; changes that lack a dependency wait in the document.
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> all;
  if (split.units.size() == 1) {
    all = split.units.front().payload;
  } else {
    std::size_t total = 0;
    for (const Unit& unit : split.units) total += unit.payload.size();
    joined.reserve(total);
    for (const Unit& unit : split.units) {
      joined.insert(joined.end(), unit.payload.begin(), unit.payload.end());
    }
    all = joined;
  }
  crdt::Result<crdt::Document> loaded = crdt::Document::load(all);
  if (loaded.ok() && !split.units.empty()) {
    out.document = std::make_unique<crdt::Document>(std::move(loaded).value());
  } else {
    // Some part checks out but does not read: take the parts one by one.
    out.document = std::make_unique<crdt::Document>();
    std::vector<Unit> units = std::move(split.units);
    split.units.clear();
    for (const Unit& unit : units) {
      if (unit.legacy) {
        const bool at_end = unit.range.end == bytes.size();
        read_legacy(*out.document, unit, at_end, split);
      } else if (out.document->load_incremental(unit.payload).ok()) {
        split.units.push_back(unit);
      } else {
        note_damage(split, unit.range.begin, unit.range.end,
                    "the part at byte " + std::to_string(unit.range.begin) + " does not read");
      }
    }
    std::sort(split.damaged.begin(), split.damaged.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
  }
  for (const Unit& unit : split.units) out.good_end = std::max(out.good_end, unit.range.end);
  out.read_anything = !split.units.empty();
  out.damaged = std::move(split.damaged);
  out.torn_from = split.torn_from;
  out.first_problem = std::move(split.first_problem);
  return out;
}

std::unique_ptr<crdt::Document> read_document_bytes(std::span<const std::uint8_t> bytes) {
  return read_document(bytes).document;
}

}  // namespace vesk_ui::persist
