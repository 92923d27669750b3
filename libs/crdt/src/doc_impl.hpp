// The inside of a Document: actors, objects, history and the open transaction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "byte_io.hpp"
#include "change_codec.hpp"
#include "crdt/document.hpp"
#include "history.hpp"
#include "key_index.hpp"
#include "objects.hpp"
#include "ops.hpp"

namespace crdt {

namespace detail {

struct ActorIdHash {
  std::size_t operator()(const ActorId& a) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : a.bytes()) h = (h ^ b) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

struct ChangeHashHash {
  std::size_t operator()(const ChangeHash& h) const {
    std::size_t v;
    std::memcpy(&v, h.bytes.data(), sizeof v);
    return v;
  }
};

// Decodes valid UTF-8 into code points; false on anything invalid.
bool decode_utf8(std::string_view text, std::vector<char32_t>& out);

// Where a value sits: an entry of a map, or an element of a list or text.
struct Slot {
  std::uint32_t object = 0;
  bool map = true;
  std::uint32_t key = 0;  // map: the key's number
  Pos at;                 // sequence: the element (an element item, not a run)
};

}  // namespace detail

class Document::Impl {
 public:
  using OpId = detail::OpId;
  using Object = detail::Object;
  using ValueOp = detail::ValueOp;
  static constexpr std::uint32_t kNone = detail::ObjectTable::kNone;

  // A loaded or copied document takes its actor after the actors it reads, so that its
  // actor numbers are those of what it reads.
  Impl(ActorId actor, bool actor_later = false);

  // ---- actors
  std::uint32_t intern_actor(const ActorId& actor);
  std::optional<std::uint32_t> find_actor(const ActorId& actor) const;
  void take_actor();  // interns the actor held back by actor_later
  detail::OpOrder order() const { return {&actors_}; }
  const std::vector<ActorId>& actors() const { return actors_; }
  std::uint32_t self() const { return self_; }
  // Kept apart from the actor table, which grows: the reference stays valid until set_actor.
  const ActorId& self_actor() const { return self_actor_; }
  Status set_actor(ActorId actor);

  // ---- objects
  detail::ObjectTable& objects() { return objects_; }
  const detail::ObjectTable& objects() const { return objects_; }
  Object& obj(std::uint32_t i) { return objects_[i]; }
  const Object& obj(std::uint32_t i) const { return objects_[i]; }
  // kNone when absent.
  std::uint32_t find_object(const ObjId& id) const;
  std::uint32_t object_at(OpId id) const { return objects_.find(id); }
  // A reader that was handed an object id nearly always reads that object next.
  void remember_object(const ObjId& id, std::uint32_t object) const;
  std::uint32_t create_object(OpId id, ObjType type, std::uint32_t holder);
  ObjId public_id(OpId id) const;
  detail::StringArena& arena() { return arena_; }
  const detail::StringArena& arena() const { return arena_; }
  detail::KeyTable& keys() { return keys_; }
  const detail::KeyTable& keys() const { return keys_; }

  // ---- values: every change of what a key or element holds goes through set_values
  // Every value of a slot, ascending by op id (the winner last).
  void values_of(const detail::Slot& slot, std::vector<ValueOp>& out) const;
  // Replaces a slot's values with `values` (ascending): the values no longer there are let
  // go, the winners' objects attached and detached, indexes, counts and stamps kept right.
  void set_values(detail::Slot& slot, const std::vector<ValueOp>& before,
                  const std::vector<ValueOp>& after);
  // The element item at `at` (a run character becomes an element of its own).
  detail::Pos element_at(std::uint32_t seq, detail::Pos at);
  // The stamp of a change to `object`, given to it and every holder up to the root; the object
  // is noted among those written.
  void touch(std::uint32_t object);
  // The objects written (touched themselves, not as holders) at stamps above `since`; none when
  // the notes no longer reach back that far.
  std::optional<std::vector<std::uint32_t>> written_since(std::uint64_t since) const;
  // Everything up to now counts as unknown to written_since (a load stamped objects directly).
  void forget_written() {
    written_.clear();
    written_floor_ = clock_;
  }
  std::uint32_t stamp() const {
    stamp_read_ = true;
    return clock_;
  }
  detail::KeyIndex& key_index() const { return key_index_; }

  // ---- reads
  std::optional<ValueAndId> read(const ValueOp& op) const;
  // The winning value of an element (none for a deleted one); a run character reads as a
  // one-character string.
  std::optional<ValueAndId> read_elem(std::uint32_t seq, detail::Pos at) const;
  void read_all(const std::vector<ValueOp>& values, std::vector<ValueAndId>& out) const;
  // The op id of a map entry's winning value.
  OpId entry_id(std::uint32_t map, const detail::Entry& e) const;
  // The op id of an element item's winning value.
  OpId winner_id(std::uint32_t seq, const detail::Item& item) const;
  const detail::SideValues& side() const { return side_; }
  // The content of a text.
  void spell_text(const Object& text, std::string& out) const;

  // ---- local writes: every new op goes through here
  OpId next_op_id();
  detail::ChangeBuilder& txn() { return txn_; }
  std::vector<std::uint8_t>& scratch() { return scratch_; }
  std::vector<ValueOp>& before() { return before_; }
  std::vector<ValueOp>& after() { return after_; }
  std::optional<ChangeHash> commit(std::string message, std::optional<std::int64_t> time);
  std::size_t pending_ops() const { return txn_open_ ? txn_.op_count() : 0; }

  // ---- history and replication
  std::vector<ChangeHash> heads() const;
  std::vector<Change> changes_since(std::span<const ChangeHash> since) const;
  std::optional<Change> change_by_hash(const ChangeHash& hash) const;
  Status apply_changes(std::span<const Change> changes);
  std::vector<ChangeHash> missing_deps() const;
  const detail::History& history() const { return history_; }
  // The change at a history position, rebuilt from its record.
  Change change_at(std::uint32_t position) const;
  Change make_change(std::uint32_t position, const detail::Record& record) const;

  // ---- persistence
  std::vector<std::uint8_t> save();
  std::vector<std::uint8_t> save_incremental();
  Status load_chunks(std::span<const std::uint8_t> bytes);
  // Everything held now is in a file: the next save_incremental starts from here.
  void mark_saved();
  // The live state (objects and their values) without history; decode expects a document
  // that has its history but no objects yet.
  // Saved ids number actors by the actor table; decoding it maps those numbers to ours.
  void encode_actors(std::vector<std::uint8_t>& out) const;
  Result<std::vector<std::uint32_t>> decode_actors(detail::ByteReader& r);
  void encode_objects(std::vector<std::uint8_t>& out) const;
  Status decode_objects(detail::ByteReader& r, const std::vector<std::uint32_t>& actor_map);
  // Shares the history and copies the state into `other`, a new document whose actor is
  // held back.
  void copy_into(Impl& other) const;
  // Copies the arena's live strings into a fresh one when most of it is garbage.
  void compact_arena();

 private:
  enum class Ready { Applied, Duplicate, Waiting };
  Result<Ready> try_apply(const Change& change);
  void drain_waiting(Status& status);
  Status check_sequence(std::uint32_t actor, std::uint64_t seq, std::uint64_t start_op) const;
  // Adds a change to the history: its record is made from the change's fields.
  void record(const detail::ChangeData& data, std::uint32_t actor);
  void record_position(std::uint32_t actor, std::uint64_t start_op, std::uint64_t op_count,
                       std::span<const std::uint32_t> deps);
  void apply_ops(const detail::ChangeData& data);
  void apply_op(detail::DecodedOp& op);
  void apply_map_op(std::uint32_t object, detail::DecodedOp& op);
  void apply_seq_op(std::uint32_t object, detail::DecodedOp& op);
  // The values after `op` (a put, make, delete or increment) applied to `values`; false
  // when the op is to be skipped.
  bool apply_to_values(std::uint32_t holder, std::vector<ValueOp>& values, detail::DecodedOp& op);
  void attached_changed(std::uint32_t object, bool attached);
  Status load_document_chunk(std::span<const std::uint8_t> body);
  void encode_history(std::vector<std::uint8_t>& out) const;
  // Takes a saved history as this document's own (a fresh load: the actor numbers agree).
  Status take_history(detail::ByteReader& r, const std::vector<std::uint32_t>& actor_map);
  Result<std::vector<Change>> decode_history(detail::ByteReader& r,
                                             const std::vector<std::uint32_t>& actor_map);

  std::vector<ActorId> actors_;
  std::unordered_map<ActorId, std::uint32_t, detail::ActorIdHash> actor_index_;
  std::uint32_t self_ = 0;
  ActorId self_actor_;

  detail::ObjectTable objects_;
  detail::KeyTable keys_;
  detail::StringArena arena_;
  detail::SideValues side_;
  mutable detail::KeyIndex key_index_{objects_, keys_, arena_};
  // Readers look up the same few objects again and again (a message map, then its
  // lists): a direct-mapped cache by counter spares hashing the actor bytes each time.
  // Objects never move or go away, so only a re-created id needs its slot cleared.
  struct CachedObject {
    std::uint64_t counter = 0;  // 0: empty
    ActorId actor;
    std::uint32_t object = 0;
  };
  static constexpr std::size_t kObjectCacheSize = 64;
  mutable std::array<CachedObject, kObjectCacheSize> object_cache_{};
  std::uint64_t max_op_ = 0;
  // Change stamps: a stamp handed out is never given to a later change.
  std::uint32_t clock_ = 1;
  mutable bool stamp_read_ = false;
  // The objects written, by stamp (ascending): every write stamped above written_floor_ is here.
  // The oldest half goes once there are twice kWrittenKept.
  struct Written {
    std::uint32_t stamp;
    std::uint32_t object;
  };
  static constexpr std::size_t kWrittenKept = std::size_t{1} << 14;
  std::vector<Written> written_;
  std::uint32_t written_floor_ = 0;

  detail::History history_;
  std::vector<std::uint32_t> heads_;
  struct ActorLog {
    std::uint64_t changes = 0;
    std::uint64_t end_op = 0;  // start op + op count of its last change
  };
  std::vector<ActorLog> by_actor_;
  std::uint64_t total_ops_ = 0;  // of every change in the history
  std::vector<Change> waiting_;
  std::size_t saved_count_ = 0;
  std::vector<ChangeHash> saved_waiting_;  // waiting changes already written by a save

  detail::ChangeBuilder txn_;
  bool txn_open_ = false;
  std::uint64_t txn_start_ = 0;
  std::vector<std::uint8_t> scratch_;
  std::vector<ValueOp> before_, after_;
};

}  // namespace crdt
