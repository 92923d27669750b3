// Saving and loading.
//
// A save is one document chunk (then any changes still waiting for their dependencies);
// incremental saves append change chunks. The document
// chunk's body is a flags word (1: the rest is zstd-compressed, after its uncompressed
// size) and:
//   actor table | heads (count, hashes) | history | state (see snapshot.cpp)
// The history stores each change by its fields, actors as table numbers and dependencies
// as distances back to earlier entries; loading rebuilds every change's canonical bytes
// and hash from them, so the hashes are checked, not trusted.
#include <algorithm>

#include "byte_io.hpp"
#include "digest.hpp"
#include "doc_impl.hpp"

namespace crdt {

namespace {

constexpr std::uint64_t kZstd = 1;
constexpr std::size_t kCompressThreshold = 256;

Error at_chunk(Error e, std::size_t index, std::size_t offset) {
  e.chunk_index = index;
  e.chunk_offset = offset;
  e.message =
      "chunk " + std::to_string(index) + " at byte " + std::to_string(offset) + ": " + e.message;
  return e;
}

Error malformed(std::string why) {
  return Error{ErrorCode::Malformed, std::move(why)};
}

}  // namespace

void Document::Impl::encode_history(std::vector<std::uint8_t>& out) const {
  detail::write_uleb(out, history_.size());
  // A record is what a save writes for its change.
  history_.visit_records(
      0, [&](std::uint32_t, std::span<const std::uint8_t> record, const detail::Record&) {
        detail::write_bytes(out, record);
        return true;
      });
}

namespace {

// The change fields of a record, with its actors and dependencies resolved.
struct ResolvedRecord {
  detail::Record rec;
  std::vector<ActorId> actors;
  std::vector<ChangeHash> deps;

  detail::ChangeHeader header() const {
    return {deps, actors, rec.seq, rec.start_op, rec.time, rec.message, rec.op_count};
  }
  // A change's dependencies are sorted and distinct, as it was made.
  bool deps_canonical() const {
    return std::is_sorted(deps.begin(), deps.end()) &&
           std::adjacent_find(deps.begin(), deps.end()) == deps.end();
  }
};

}  // namespace

Status Document::Impl::take_history(detail::ByteReader& r,
                                    const std::vector<std::uint32_t>& actor_map) {
  std::uint64_t n;
  if (!r.uleb_at_most(n, r.remaining() / 16)) return malformed("bad change count");
  ResolvedRecord res;
  std::vector<std::uint32_t> dep_positions;
  std::vector<std::uint8_t> scratch, renumbered;
  bool same_numbers = true;
  for (std::uint32_t a = 0; a < actor_map.size(); ++a) same_numbers &= actor_map[a] == a;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t* start = r.position();
    if (!detail::read_record(r, actor_map.size(), i, res.rec)) {
      return malformed("bad change " + std::to_string(i));
    }
    res.actors.clear();
    for (std::uint32_t a : res.rec.actors) res.actors.push_back(actors_[actor_map[a]]);
    res.deps.clear();
    dep_positions.clear();
    for (std::uint64_t back : res.rec.back) {
      auto at = static_cast<std::uint32_t>(i - back);
      dep_positions.push_back(at);
      res.deps.push_back(history_.hash(at));
    }
    if (!res.deps_canonical()) return malformed("change " + std::to_string(i) + ": bad deps");
    ChangeHash hash = detail::change_hash(res.header(), res.rec.columns, scratch);
    // A change saved twice reuses its sequence number: check_sequence refuses it.
    std::uint32_t author = actor_map[res.rec.actors[0]];
    Status seq_ok = check_sequence(author, res.rec.seq, res.rec.start_op);
    if (!seq_ok) return seq_ok.error();
    // The saved record is ours as it is when this document numbers actors as the file does
    // (a load does); otherwise it is written again with our numbers.
    std::span<const std::uint8_t> record(start, static_cast<std::size_t>(r.position() - start));
    if (!same_numbers) {
      for (std::uint32_t& a : res.rec.actors) a = actor_map[a];
      renumbered.clear();
      detail::write_record(renumbered, res.rec);
      record = renumbered;
    }
    history_.append(hash, dep_positions, record);
    record_position(author, res.rec.start_op, res.rec.op_count, dep_positions);
    if (res.rec.op_count > 0) {
      max_op_ = std::max(max_op_, res.rec.start_op + res.rec.op_count - 1);
    }
  }
  history_.seal();
  return {};
}

Result<std::vector<Change>> Document::Impl::decode_history(
    detail::ByteReader& r, const std::vector<std::uint32_t>& actor_map) {
  std::uint64_t n;
  if (!r.uleb_at_most(n, r.remaining() / 16)) return malformed("bad change count");
  std::vector<Change> changes;
  changes.reserve(static_cast<std::size_t>(n));
  ResolvedRecord res;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!detail::read_record(r, actor_map.size(), i, res.rec)) {
      return malformed("bad change " + std::to_string(i));
    }
    res.actors.clear();
    for (std::uint32_t a : res.rec.actors) res.actors.push_back(actors_[actor_map[a]]);
    res.deps.clear();
    for (std::uint64_t back : res.rec.back) {
      res.deps.push_back(changes[static_cast<std::size_t>(i - back)].hash());
    }
    auto made = detail::rebuild_change(res.header(), res.rec.columns, nullptr);
    // These ops are applied: every one is decoded once here, so that nothing malformed enters.
    auto data = detail::parse_change(made->bytes);
    if (!data) {
      Error e = data.error();
      e.message = "change " + std::to_string(i) + ": " + e.message;
      return e;
    }
    changes.emplace_back(std::move(*data));
  }
  return changes;
}

std::vector<std::uint8_t> Document::Impl::save() {
  std::vector<std::uint8_t> inner;
  inner.reserve(objects_.size() * 64 + history_.size() * 256 + 1024);
  encode_actors(inner);
  auto head_hashes = heads();
  detail::write_uleb(inner, head_hashes.size());
  for (const ChangeHash& h : head_hashes) detail::write_bytes(inner, h.bytes);
  encode_history(inner);
  encode_objects(inner);

  std::vector<std::uint8_t> body;
  body.reserve(inner.size() + 16);
  if (inner.size() >= kCompressThreshold) {
    detail::write_uleb(body, kZstd);
    detail::write_uleb(body, inner.size());
    detail::zstd_compress(inner, body);
  } else {
    detail::write_uleb(body, 0);
    detail::write_bytes(body, inner);
  }
  saved_count_ = history_.size();
  auto out = detail::write_chunk(detail::ChunkType::Document, body);
  // Received changes still waiting for their dependencies follow as change chunks, so that
  // they are not lost; loading puts them back to wait.
  saved_waiting_.clear();
  for (const Change& c : waiting_) {
    detail::write_bytes(out, c.bytes());
    saved_waiting_.push_back(c.hash());
  }
  return out;
}

std::vector<std::uint8_t> Document::Impl::save_incremental() {
  std::vector<std::uint8_t> out;
  history_.visit_records(
      static_cast<std::uint32_t>(saved_count_),
      [&](std::uint32_t at, std::span<const std::uint8_t>, const detail::Record& record) {
        // A change saved while it waited is in the file already.
        auto was_saved = std::find(saved_waiting_.begin(), saved_waiting_.end(), history_.hash(at));
        if (was_saved != saved_waiting_.end()) {
          saved_waiting_.erase(was_saved);
        } else {
          detail::write_bytes(out, make_change(at, record).bytes());
        }
        return true;
      });
  saved_count_ = history_.size();
  for (const Change& c : waiting_) {
    if (std::find(saved_waiting_.begin(), saved_waiting_.end(), c.hash()) != saved_waiting_.end()) {
      continue;
    }
    detail::write_bytes(out, c.bytes());
    saved_waiting_.push_back(c.hash());
  }
  return out;
}

Status Document::Impl::load_document_chunk(std::span<const std::uint8_t> body) {
  detail::ByteReader r(body);
  std::uint64_t flags;
  if (!r.uleb(flags) || flags > kZstd) return malformed("bad document flags");
  std::optional<std::vector<std::uint8_t>> unpacked;
  std::span<const std::uint8_t> inner;
  if (flags != 0) {
    std::uint64_t size;
    if (!r.uleb(size)) return malformed("bad document length");
    std::span<const std::uint8_t> packed;
    r.take(r.remaining(), packed);
    unpacked = detail::zstd_decompress(packed, static_cast<std::size_t>(size));
    if (!unpacked) return malformed("document does not decompress");
    inner = *unpacked;
  } else {
    r.take(r.remaining(), inner);
  }

  // Into an empty document the saved state is taken as it is; otherwise the changes are
  // applied like any others.
  const bool fresh = history_.empty() && objects_.size() == 1 && objects_[0].map().size() == 0;
  detail::ByteReader in(inner);
  auto actor_map = decode_actors(in);
  if (!actor_map) return actor_map.error();
  std::uint64_t n;
  if (!in.uleb_at_most(n, in.remaining() / 32)) return malformed("bad heads");
  std::vector<ChangeHash> saved_heads(static_cast<std::size_t>(n));
  for (ChangeHash& h : saved_heads) {
    std::span<const std::uint8_t> raw;
    if (!in.take(32, raw)) return malformed("bad heads");
    std::copy(raw.begin(), raw.end(), h.bytes.begin());
  }
  std::sort(saved_heads.begin(), saved_heads.end());
  std::vector<ChangeHash> tips;
  if (fresh) {
    Status s = take_history(in, *actor_map);
    if (!s) return s;
    s = decode_objects(in, *actor_map);
    if (!s) return s;
    if (!in.at_end()) return malformed("trailing bytes in document");
    tips = heads();
  } else {
    auto changes = decode_history(in, *actor_map);
    if (!changes) return changes.error();
    for (const Change& c : *changes) {
      auto applied = try_apply(c);
      if (!applied) return applied.error();
      if (*applied == Ready::Waiting) return malformed("a saved change's dependencies are missing");
    }
    // The heads of the saved changes alone.
    std::unordered_map<ChangeHash, bool, detail::ChangeHashHash> is_dep;
    for (const Change& c : *changes) is_dep.emplace(c.hash(), false);
    for (const Change& c : *changes) {
      for (const ChangeHash& d : c.deps()) {
        if (auto it = is_dep.find(d); it != is_dep.end()) it->second = true;
      }
    }
    for (const auto& [hash, dep] : is_dep) {
      if (!dep) tips.push_back(hash);
    }
    std::sort(tips.begin(), tips.end());
  }
  // The saved heads must be exactly what the saved changes lead to.
  if (tips != saved_heads) return Error{ErrorCode::BadHash, "saved heads do not match the changes"};
  return {};
}

Status Document::Impl::load_chunks(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  std::size_t index = 0;
  std::vector<Change> pending;
  while (offset < bytes.size()) {
    auto chunk = detail::read_chunk(bytes.subspan(offset));
    if (!chunk) return at_chunk(chunk.error(), index, offset);
    if (chunk->type == detail::ChunkType::Document) {
      if (!pending.empty()) {
        Status s = apply_changes(pending);
        pending.clear();
        if (!s) return at_chunk(s.error(), index, offset);
      }
      Status s = load_document_chunk(chunk->body);
      if (!s) return at_chunk(s.error(), index, offset);
    } else {
      auto data = detail::parse_change(bytes.subspan(offset, chunk->size));
      if (!data) return at_chunk(data.error(), index, offset);
      pending.emplace_back(std::move(*data));
    }
    offset += chunk->size;
    ++index;
  }
  Status s = apply_changes(pending);
  if (!s) return at_chunk(s.error(), index - 1, offset);
  return {};
}

void Document::Impl::mark_saved() {
  saved_count_ = history_.size();
  saved_waiting_.clear();
  for (const Change& c : waiting_) saved_waiting_.push_back(c.hash());
}

}  // namespace crdt
