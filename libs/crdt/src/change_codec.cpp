/*
 * Encodes, rebuilds, hashes and parses change chunks in one canonical columnar form. ChangeBuilder
 * is driven as begin, then add for each op, then finish, and it keeps its actor maps and column
 * encoders from one transaction to the next. rebuild_change and change_hash reuse
 * write_change_body, so a built, rebuilt or parsed change has the same bytes for the same fields.
 * parse_change accepts only that exact form, and it then runs ChangeOpReader over every op to
 * check that all columns decode.
 */
#include "change_codec.hpp"

#include <algorithm>
#include <cstring>

#include "byte_io.hpp"

namespace crdt::detail {

namespace {

Error malformed(std::string why) {
  return Error{ErrorCode::Malformed, std::move(why)};
}

}  // namespace

// ---- builder

void ChangeBuilder::begin(std::uint32_t author) {
  // Only the entries set in the last transaction are reset to -1, so `local_of_doc_` keeps its
  // size. Registering the author first gives it local number 0, as the actors-author-first layout
  // needs.
  for (std::uint32_t a : doc_of_local_) local_of_doc_[a] = -1;
  doc_of_local_.clear();
  op_count_ = 0;
  local_actor(author);
}

// Numbers document actors in order of first use. If author 5 is followed by a pred from actor 2,
// they become locals 0 and 1, and later uses of 5 or 2 return the same numbers.
std::uint64_t ChangeBuilder::local_actor(std::uint32_t doc_actor) {
  if (doc_actor >= local_of_doc_.size()) local_of_doc_.resize(doc_actor + 1, -1);
  if (local_of_doc_[doc_actor] < 0) {
    local_of_doc_[doc_actor] = static_cast<std::int32_t>(doc_of_local_.size());
    doc_of_local_.push_back(doc_actor);
  }
  return static_cast<std::uint64_t>(local_of_doc_[doc_actor]);
}

void ChangeBuilder::add(OpId obj, bool map_key, std::string_view key, OpId elem, bool insert,
                        Action action, std::uint64_t value_meta,
                        std::span<const std::uint8_t> value_raw, std::span<const OpId> pred) {
  ++op_count_;
  // The root is written as null in both object columns; the reader rejects a row where only one of
  // them is null.
  if (obj.counter == 0) {
    obj_actor_.append_null();
    obj_counter_.append_null();
  } else {
    obj_actor_.append(local_actor(obj.actor));
    obj_counter_.append(obj.counter);
  }
  if (map_key) {
    key_actor_.append_null();
    key_counter_.append_null();
    key_string_.append(std::string(key));
  } else {
    // The list head keeps a null actor but still writes counter 0; the reader requires counter 0
    // exactly when the actor is null.
    if (elem.counter == 0) {
      key_actor_.append_null();
    } else {
      key_actor_.append(local_actor(elem.actor));
    }
    key_counter_.append(static_cast<std::int64_t>(elem.counter));
    key_string_.append_null();
  }
  insert_.append(insert);
  action_.append(static_cast<std::uint64_t>(action));
  value_meta_.append(value_meta);
  // The raw value bytes go in without a length; the reader takes its length from the high bits of
  // `value_meta` (meta >> 4).
  write_bytes(value_raw_, value_raw);
  // Preds are flattened: one count per op, then that many actor and counter entries in the shared
  // pred columns.
  pred_count_.append(pred.size());
  for (const OpId& p : pred) {
    pred_actor_.append(local_actor(p.actor));
    pred_counter_.append(static_cast<std::int64_t>(p.counter));
  }
}

std::shared_ptr<ChangeData> ChangeBuilder::finish(std::span<const ActorId> doc_actors,
                                                  std::vector<ChangeHash> deps, std::uint64_t seq,
                                                  std::uint64_t start_op, std::int64_t time,
                                                  std::string message) {
  auto data = std::make_shared<ChangeData>();
  // Dependencies are written in ascending order because parse_change rejects any other order.
  std::sort(deps.begin(), deps.end());
  data->actors.reserve(doc_of_local_.size());
  // Change actors are listed in local order, so index i in the columns names `data->actors[i]`.
  for (std::uint32_t a : doc_of_local_) data->actors.push_back(doc_actors[a]);
  body_.clear();
  write_change_header(body_,
                      ChangeHeader{deps, data->actors, seq, start_op, time, message, op_count_});
  // Columns must be written in `Column` order, the same order the reader and locate_columns
  // assume.
  std::array<std::size_t, kColumnCount> sizes;
  sizes[kObjActor] = obj_actor_.finish_prefixed(body_);
  sizes[kObjCounter] = obj_counter_.finish_prefixed(body_);
  sizes[kKeyActor] = key_actor_.finish_prefixed(body_);
  sizes[kKeyCounter] = key_counter_.finish_prefixed(body_);
  sizes[kKeyString] = key_string_.finish_prefixed(body_);
  sizes[kInsert] = insert_.finish_prefixed(body_);
  sizes[kAction] = action_.finish_prefixed(body_);
  sizes[kValueMeta] = value_meta_.finish_prefixed(body_);
  // The raw value column is a plain buffer, so it is prefixed here and cleared for the next
  // transaction.
  sizes[kValueRaw] = value_raw_.size();
  write_prefixed(body_, value_raw_);
  value_raw_.clear();
  sizes[kPredCount] = pred_count_.finish_prefixed(body_);
  sizes[kPredActor] = pred_actor_.finish_prefixed(body_);
  sizes[kPredCounter] = pred_counter_.finish_prefixed(body_);

  data->bytes = write_chunk(ChunkType::Change, body_, &data->hash);
  // The column offsets within the chunk: the body is its tail, the columns its end.
  std::size_t offset = data->bytes.size();
  // Walks back from the chunk's end. If the chunk is 100 bytes long and the last column is 3
  // bytes, that column sits at [97, 100) with a one-byte length prefix at 96, so the column before
  // it ends at 96.
  for (std::size_t i = kColumnCount; i-- > 0;) {
    offset -= sizes[i];
    data->columns[i] = {offset, sizes[i]};
    offset -= uleb_size(sizes[i]);
  }
  data->deps = std::move(deps);
  data->seq = seq;
  data->start_op = start_op;
  data->op_count = op_count_;
  data->time = time;
  data->message = std::move(message);
  return data;
}

// Needs at least one actor: `actors[0]` is the author and is written apart from the others, whose
// count is size - 1.
void write_change_header(std::vector<std::uint8_t>& body, const ChangeHeader& h) {
  write_uleb(body, h.deps.size());
  for (const ChangeHash& d : h.deps) write_bytes(body, d.bytes);
  write_prefixed(body, h.actors[0].bytes());
  write_uleb(body, h.seq);
  write_uleb(body, h.start_op);
  write_sleb(body, h.time);
  write_prefixed(body, h.message);
  write_uleb(body, h.actors.size() - 1);
  for (std::size_t i = 1; i < h.actors.size(); ++i) write_prefixed(body, h.actors[i].bytes());
  write_uleb(body, h.op_count);
}

void write_change_body(std::vector<std::uint8_t>& body, const ChangeHeader& h,
                       std::span<const std::span<const std::uint8_t>> columns) {
  // This is only a size estimate to cut reallocations: 64 bytes for the fixed fields, 32 per
  // dependency, the message, and 4 per column prefix. Actor bytes are not counted, so the vector
  // may still grow.
  std::size_t total = 64 + h.deps.size() * 32 + h.message.size();
  for (const auto& c : columns) total += c.size() + 4;
  body.reserve(body.size() + total);
  write_change_header(body, h);
  for (const auto& c : columns) write_prefixed(body, c);
}

namespace {

// Where each column sits in a change chunk: the columns end the body, each prefixed.
void locate_columns(ChangeData& data, std::span<const std::span<const std::uint8_t>> columns) {
  std::size_t offset = data.bytes.size();
  for (std::size_t i = kColumnCount; i-- > 0;) {
    offset -= columns[i].size();
    data.columns[i] = {offset, columns[i].size()};
    offset -= uleb_size(columns[i].size());
  }
}

}  // namespace

std::shared_ptr<ChangeData> rebuild_change(const ChangeHeader& h,
                                           std::span<const std::span<const std::uint8_t>> columns,
                                           const ChangeHash* known) {
  auto data = std::make_shared<ChangeData>();
  // The body is written after room for the chunk header, which goes right before it once the
  // body's length is known: one buffer, no copy of the body.
  std::vector<std::uint8_t>& bytes = data->bytes;
  // Leaves kMaxChunkHeader bytes of slack in front, because the header's length depends on the
  // body size, which is known only after writing the body.
  bytes.resize(kMaxChunkHeader);
  write_change_body(bytes, h, columns);
  const auto body = std::span(bytes).subspan(kMaxChunkHeader);
  data->hash = known ? *known : chunk_hash(ChunkType::Change, body);
  std::uint8_t header[kMaxChunkHeader];
  // With a header of L bytes, the header is copied to [kMaxChunkHeader - L, kMaxChunkHeader), and
  // the first kMaxChunkHeader - L slack bytes are erased.
  std::size_t length = write_chunk_header(header, ChunkType::Change, body.size(), data->hash);
  std::memcpy(bytes.data() + kMaxChunkHeader - length, header, length);
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kMaxChunkHeader - length));
  // Must run after the erase, since offsets are counted back from the final buffer's end.
  locate_columns(*data, columns);
  data->deps.assign(h.deps.begin(), h.deps.end());
  data->actors.assign(h.actors.begin(), h.actors.end());
  data->seq = h.seq;
  data->start_op = h.start_op;
  data->op_count = h.op_count;
  data->time = h.time;
  data->message = std::string(h.message);
  return data;
}

ChangeHash change_hash(const ChangeHeader& h,
                       std::span<const std::span<const std::uint8_t>> columns,
                       std::vector<std::uint8_t>& scratch) {
  // The caller's scratch buffer is reused across calls; only the hash of the body is kept.
  scratch.clear();
  write_change_body(scratch, h, columns);
  return chunk_hash(ChunkType::Change, scratch);
}

// ---- parsing

Result<std::shared_ptr<ChangeData>> parse_change(std::span<const std::uint8_t> chunk) {
  auto view = read_chunk(chunk);
  if (!view) return view.error();
  if (view->type != ChunkType::Change) return malformed("not a change chunk");
  auto data = std::make_shared<ChangeData>();
  // Only this chunk's bytes are copied; the input span may go on past it.
  data->bytes.assign(chunk.begin(), chunk.begin() + view->size);
  data->hash = view->hash;
  std::size_t body_start = view->size - view->body.size();
  ByteReader r(std::span(data->bytes).subspan(body_start));

  std::uint64_t n;
  // Each dependency takes 32 bytes, so capping the count at remaining / 32 stops a huge count from
  // sizing `deps` beyond what the input holds.
  if (!r.uleb_at_most(n, r.remaining() / 32)) return malformed("bad dependency list");
  data->deps.resize(static_cast<std::size_t>(n));
  for (ChangeHash& d : data->deps) {
    std::span<const std::uint8_t> raw;
    r.take(32, raw);
    if (!r.ok()) return malformed("bad dependency list");
    std::copy(raw.begin(), raw.end(), d.bytes.begin());
  }
  // Requires strictly ascending order: both an unsorted list and a repeated hash are rejected.
  if (!std::is_sorted(data->deps.begin(), data->deps.end()) ||
      std::adjacent_find(data->deps.begin(), data->deps.end()) != data->deps.end()) {
    return malformed("dependencies not sorted");
  }
  auto read_actor = [&]() -> bool {
    std::span<const std::uint8_t> raw;
    if (!r.prefixed(raw)) return false;
    auto actor = ActorId::from_bytes(raw);
    if (!actor) return false;
    data->actors.push_back(*actor);
    return true;
  };
  // The author is read before the other header fields and becomes `actors[0]`, matching the
  // writer's layout.
  if (!read_actor()) return malformed("bad actor id");
  std::string_view message;
  if (!r.uleb(data->seq) || !r.uleb(data->start_op) || !r.sleb(data->time) ||
      !r.prefixed(message)) {
    return malformed("bad change header");
  }
  data->message = std::string(message);
  if (data->seq == 0 || data->start_op == 0) return malformed("zero sequence number or op");
  // Each further actor takes at least a length byte and one id byte, hence the remaining / 2
  // bound.
  if (!r.uleb_at_most(n, r.remaining() / 2)) return malformed("bad actor list");
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!read_actor()) return malformed("bad actor id");
  }
  if (!r.uleb_at_most(data->op_count, kMaxOpsPerChange)) return malformed("bad op count");
  // Op ids are start_op + index with index below kMaxOpsPerChange, so this bound keeps them far
  // from overflowing 64 bits.
  if (data->start_op > (std::uint64_t{1} << 62)) return malformed("op counter too large");
  // `header_end` marks where the header stops inside `data->bytes`; only the bytes up to it are
  // compared below.
  std::size_t header_end = static_cast<std::size_t>(r.position() - data->bytes.data());
  std::array<std::span<const std::uint8_t>, kColumnCount> spans;
  for (std::size_t c = 0; c < kColumnCount; ++c) {
    std::span<const std::uint8_t> col;
    if (!r.prefixed(col)) return malformed("bad column");
    spans[c] = col;
    // Column offsets are recorded relative to the stored chunk, so column() can slice them later.
    data->columns[c] = {static_cast<std::size_t>(col.data() - data->bytes.data()), col.size()};
  }
  if (!r.at_end()) return malformed("trailing bytes after the columns");
  // Canonical form only: the same fields must write the same bytes.
  std::vector<std::uint8_t> again;
  // Re-encodes the decoded header around the same column spans. A size mismatch or a differing
  // header byte means the input used another spelling of the same fields, which is rejected. The
  // columns are compared only by their total length because they are copied from the input itself.
  write_change_body(again,
                    ChangeHeader{data->deps, data->actors, data->seq, data->start_op, data->time,
                                 data->message, data->op_count},
                    spans);
  auto body = std::span(data->bytes).subspan(body_start);
  if (again.size() != body.size() ||
      !std::equal(again.begin(),
                  again.begin() + static_cast<std::ptrdiff_t>(header_end - body_start),
                  body.begin())) {
    return malformed("change is not in canonical form");
  }
  // Every op is decoded once up front, so later readers of this change can take each column's
  // contents as well formed.
  ChangeOpReader ops(*data);
  DecodedOp op;
  std::uint64_t count = 0;
  while (ops.next(op)) ++count;
  if (ops.failed() || count != data->op_count || !ops.all_columns_done()) {
    return malformed("op columns do not decode");
  }
  return data;
}

// ---- op reader

ChangeOpReader::ChangeOpReader(const ChangeData& change)
    : change_(change),
      actor_count_(change.actors.size()),
      obj_actor_(change.column(kObjActor)),
      obj_counter_(change.column(kObjCounter)),
      key_actor_(change.column(kKeyActor)),
      key_counter_(change.column(kKeyCounter)),
      key_string_(change.column(kKeyString)),
      insert_(change.column(kInsert)),
      action_(change.column(kAction)),
      value_meta_(change.column(kValueMeta)),
      value_raw_(change.column(kValueRaw)),
      pred_count_(change.column(kPredCount)),
      pred_actor_(change.column(kPredActor)),
      pred_counter_(change.column(kPredCounter)) {}

bool ChangeOpReader::next(DecodedOp& op) {
  // Decoding ends after op_count ops, whatever is left in the columns; all_columns_done() then
  // checks that nothing remains.
  if (failed_ || index_ >= change_.op_count) return false;
  // Op ids run consecutively from start_op, and local actor 0 is always the author.
  op.id = OpId{change_.start_op + index_, 0};
  ++index_;

  std::optional<std::uint64_t> actor, counter;
  if (!obj_actor_.next(actor) || !obj_counter_.next(counter)) return fail();
  if (actor.has_value() != counter.has_value()) return fail();
  if (counter) {
    // Counter 0 is reserved for the root, which is encoded only as a pair of nulls, so an explicit
    // zero is rejected.
    if (*actor >= actor_count_ || *counter == 0) return fail();
    op.obj = OpId{*counter, static_cast<std::uint32_t>(*actor)};
  } else {
    op.obj = OpId{};
  }

  std::optional<std::uint64_t> key_actor;
  std::optional<std::int64_t> key_counter;
  std::optional<std::string_view> key_string;
  if (!key_actor_.next(key_actor) || !key_counter_.next(key_counter) ||
      !key_string_.next(key_string)) {
    return fail();
  }
  // A map key must come with null actor and counter, so each op has exactly one kind of key.
  if (key_string) {
    if (key_actor || key_counter) return fail();
    op.map_key = true;
    op.key = *key_string;
  } else {
    // The counter is 0 exactly when the actor is null (the list head); otherwise the actor must
    // name one of the change's actors.
    if (!key_counter || *key_counter < 0) return fail();
    if ((*key_counter == 0) != !key_actor) return fail();
    if (key_actor && *key_actor >= actor_count_) return fail();
    op.map_key = false;
    op.elem = OpId{static_cast<std::uint64_t>(*key_counter),
                   key_actor ? static_cast<std::uint32_t>(*key_actor) : 0u};
  }

  std::uint64_t action, meta;
  if (!insert_.next(op.insert) || !action_.next_value(action) || !value_meta_.next_value(meta)) {
    return fail();
  }
  if (action >= kActionCount) return fail();
  op.action = static_cast<Action>(action);
  // Inserts are only valid on list keys, and a Delete or an Increment cannot insert.
  if (op.insert && op.map_key) return fail();
  if (op.insert && (op.action == Action::Delete || op.action == Action::Increment)) return fail();
  // The low 4 bits of `meta` hold the type code (0 to 9, or 15) and the rest holds the raw length.
  // The length is clamped to SIZE_MAX for platforms where size_t is narrower than 64 bits.
  std::uint64_t code = meta & 15;
  if ((code > 9 && code != 15)) return fail();
  std::span<const std::uint8_t> raw;
  if (!value_raw_.take(static_cast<std::size_t>(std::min<std::uint64_t>(meta >> 4, SIZE_MAX)),
                       raw)) {
    return fail();
  }
  op.value = ValueRef{static_cast<ValueCode>(code), raw};
  if (!valid_value(op.value)) return fail();

  std::uint64_t npred;
  // Preds are capped per op and in total across the change, which bounds the work done on hostile
  // counts.
  if (!pred_count_.next_value(npred) || npred > kMaxPredsPerOp) return fail();
  pred_total_ += npred;
  if (pred_total_ > kMaxOpsPerChange) return fail();
  // `op` may be reused by the caller, so the previous op's preds are dropped first.
  op.pred.clear();
  for (std::uint64_t i = 0; i < npred; ++i) {
    std::uint64_t pa;
    std::int64_t pc;
    if (!pred_actor_.next_value(pa) || !pred_counter_.next_value(pc)) return fail();
    if (pa >= actor_count_ || pc <= 0) return fail();
    op.pred.push_back(OpId{static_cast<std::uint64_t>(pc), static_cast<std::uint32_t>(pa)});
  }
  return true;
}

// The raw value column is a ByteReader, so it is checked with at_end() instead of done().
bool ChangeOpReader::all_columns_done() const {
  return obj_actor_.done() && obj_counter_.done() && key_actor_.done() && key_counter_.done() &&
         key_string_.done() && insert_.done() && action_.done() && value_meta_.done() &&
         value_raw_.at_end() && pred_count_.done() && pred_actor_.done() && pred_counter_.done();
}

}  // namespace crdt::detail
