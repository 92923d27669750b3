/*
 * Keeps the document and, when a file is open, saves it by appending frames of incremental
 * changes, occasionally compacting the file into one whole save. persist gathers new changes into
 * unwritten_, which survives failed appends. appended_bytes_ counts frame bytes appended since the
 * last whole save, and compact runs once it reaches next_compaction_at_. Status goes through
 * set_status, which tells the listener only of real changes. Without a file, persist does nothing.
 */
#include <algorithm>
#include <cstdio>

#include "document_file.hpp"
#include "store_frames.hpp"
#include "store_messages.hpp"
#include "vesk_ui/persist.hpp"

namespace vesk_ui::persist {

DocumentStore::DocumentStore(std::unique_ptr<crdt::Document> document, std::unique_ptr<File> file,
                             std::optional<std::filesystem::path> path, PersistOptions options,
                             StoreStatus status)
    : document_(std::move(document)),
      file_(std::move(file)),
      path_(std::move(path)),
      options_(options),
      whole_save_bytes_(file_ ? file_->length() : 0),
      status_(std::move(status)) {
  // Computed in the body, once options_ and whole_save_bytes_ hold their values.
  next_compaction_at_ = compaction_threshold();
}

DocumentStore::DocumentStore(DocumentStore&&) noexcept = default;
DocumentStore& DocumentStore::operator=(DocumentStore&& other) noexcept {
  if (this != &other) {
    if (document_ && file_) persist();  // what this store holds must not be dropped unsaved
    document_ = std::move(other.document_);
    file_ = std::move(other.file_);
    path_ = std::move(other.path_);
    options_ = other.options_;
    whole_save_bytes_ = other.whole_save_bytes_;
    appended_bytes_ = other.appended_bytes_;
    next_compaction_at_ = other.next_compaction_at_;
    // The other store's unsaved bytes come along, so this store's next persist still writes them.
    unwritten_ = std::move(other.unwritten_);
    status_ = std::move(other.status_);
    listener_ = std::move(other.listener_);
  }
  return *this;
}

DocumentStore::~DocumentStore() {
  if (!document_ || !file_) return;
  // persist gives an error only when its append failed, and only then can unwritten_ still hold
  // bytes; these are reported as lost.
  if (persist() && !unwritten_.empty()) {
    tell_user(std::to_string(unwritten_.size()) + " bytes of changes to " + file_->path().string() +
              " could not be written before the end and are lost.");
  }
}

void DocumentStore::on_status_change(std::function<void(const StoreStatus&)> listener) {
  listener_ = std::move(listener);
  // A new listener gets the current status at once.
  if (listener_) listener_(status_);
}

void DocumentStore::set_status(StoreStatus status) {
  // An equal status is not announced again, so repeated failures with the same reason reach the
  // listener once.
  if (status == status_) return;
  status_ = std::move(status);
  if (listener_) listener_(status_);
}

std::uint64_t DocumentStore::compaction_threshold() const {
  // Compaction waits until appended bytes exceed both the configured amount and the size of the
  // last whole save. For example, compact_after_bytes 1000 and a 5000-byte save give a threshold
  // of 5001.
  return std::max(options_.compact_after_bytes, whole_save_bytes_) + 1;
}

std::optional<PersistError> DocumentStore::persist() {
  if (!file_) return std::nullopt;
  const crdt::Bytes changes = document_->save_incremental();
  // New changes join any left from a failed append, so the next frame carries both.
  unwritten_.insert(unwritten_.end(), changes.begin(), changes.end());
  if (unwritten_.empty()) return std::nullopt;

  const std::vector<std::uint8_t> frame = frame_bytes(unwritten_);
  if (std::optional<std::string> error = file_->append(frame, options_.durable)) {
    const std::string reason = "cannot write " + file_->path().string() + ": " + *error;
    // The user is told only of the first failure in a run; later ones just keep the status
    // current.
    if (status_.condition != StoreCondition::NotSaving) {
      tell_user(reason + "; retrying with the next change.");
    }
    StoreStatus failing = status_;
    failing.condition = StoreCondition::NotSaving;
    failing.message = not_saving_message(reason);
    set_status(std::move(failing));
    return PersistError{reason};
  }
  unwritten_.clear();
  appended_bytes_ += frame.size();
  if (status_.condition == StoreCondition::NotSaving) {
    tell_user("writing " + file_->path().string() + " works again; nothing was lost.");
    StoreStatus saving = status_;
    saving.condition = StoreCondition::Saving;
    saving.message.clear();
    set_status(std::move(saving));
  }
  if (appended_bytes_ >= next_compaction_at_) compact();
  return std::nullopt;
}

void DocumentStore::compact() {
  const std::vector<std::uint8_t> whole = frame_bytes(document_->save());
  if (std::optional<std::string> error = file_->replace(whole, options_.durable)) {
    // Everything is in the file already, as appended chunks: keep appending, try again later.
    tell_user("cannot rewrite " + file_->path().string() + " (" + *error +
              "); changes are still appended to it.");
    // Moves the next attempt a whole threshold past the current count, so a failing rewrite is not
    // retried after every append.
    next_compaction_at_ = appended_bytes_ + compaction_threshold();
    return;
  }
  whole_save_bytes_ = whole.size();
  // The whole save holds everything, so the count restarts at zero and the threshold follows the
  // new save size.
  appended_bytes_ = 0;
  next_compaction_at_ = compaction_threshold();
}

}  // namespace vesk_ui::persist
