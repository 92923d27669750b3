// The public Document operations on changes, heads, replication and files.
#include "doc_impl.hpp"

namespace crdt {

// ---- changes, heads, replication, persistence

std::optional<ChangeHash> Document::commit(std::string message, std::optional<std::int64_t> time) {
  return impl_->commit(std::move(message), time);
}

std::size_t Document::pending_ops() const {
  return impl_->pending_ops();
}

std::vector<ChangeHash> Document::get_heads() {
  // Heads must cover ops still pending, so the open transaction is committed first with no message
  // and no time. Every call here that reads, extends or saves history starts with the same
  // implicit commit.
  impl_->commit({}, std::nullopt);
  return impl_->heads();
}

const ActorId& Document::get_actor() const {
  return impl_->self_actor();
}

Status Document::set_actor(ActorId actor) {
  return impl_->set_actor(std::move(actor));
}

std::vector<Change> Document::get_changes(std::span<const ChangeHash> since) {
  impl_->commit({}, std::nullopt);
  return impl_->changes_since(since);
}

std::optional<Change> Document::get_change(const ChangeHash& hash) const {
  return impl_->change_by_hash(hash);
}

Status Document::apply_changes(std::span<const Change> changes) {
  impl_->commit({}, std::nullopt);
  return impl_->apply_changes(changes);
}

std::vector<ChangeHash> Document::missing_deps() const {
  return impl_->missing_deps();
}

Status Document::merge(Document& other) {
  // Merging a document into itself returns success at once, before either side commits or is read.
  if (&other == this) return {};
  impl_->commit({}, std::nullopt);
  other.impl_->commit({}, std::nullopt);
  // Both sides are committed first, so the changes taken are the other document's changes since
  // this document's current heads, pending local ops included on both sides.
  auto heads = impl_->heads();
  auto changes = other.impl_->changes_since(heads);
  return impl_->apply_changes(changes);
}

Document Document::fork() {
  impl_->commit({}, std::nullopt);
  // The copy starts with a new random actor, and take_actor is called only after copy_into has
  // filled it, in the same order load uses.
  auto copy = std::make_unique<Impl>(ActorId::random(), true);
  impl_->copy_into(*copy);
  copy->take_actor();
  return Document(std::move(copy));
}

Bytes Document::save() {
  impl_->commit({}, std::nullopt);
  return impl_->save();
}

Bytes Document::save_incremental() {
  impl_->commit({}, std::nullopt);
  return impl_->save_incremental();
}

Result<Document> Document::load(std::span<const std::uint8_t> bytes) {
  // The actor comes after the file's, so that its records keep their actor numbers.
  auto impl = std::make_unique<Impl>(ActorId::random(), true);
  Status s = impl->load_chunks(bytes);
  if (!s) return s.error();
  impl->take_actor();
  impl->mark_saved();
  return Document(std::move(impl));
}

Status Document::load_incremental(std::span<const std::uint8_t> bytes) {
  impl_->commit({}, std::nullopt);
  // A document with no history and an empty root map (object 0) loads into a separate Impl. A
  // failed load leaves it as it was; on success the new Impl, built with this document's actor,
  // replaces it.
  if (impl_->history().empty() && impl_->obj(0).map().size() == 0) {
    // Nothing to lose: load aside and take the result only when it is whole.
    auto fresh = std::make_unique<Impl>(get_actor(), true);
    Status s = fresh->load_chunks(bytes);
    fresh->take_actor();
    if (s) impl_ = std::move(fresh);
    return s;
  }
  // Otherwise the chunks load straight into the live state.
  return impl_->load_chunks(bytes);
}

}  // namespace crdt
