#include "vesk_ui/launch_replication.hpp"

#include <ostream>

namespace vesk_ui::launch {

// Decides whether the store replicates and returns the replication with a status. A nonzero status
// tells the caller to stop; a null replication with 0 means run without replication. The order is
// fixed: a file path is required, a join is recorded before starting, an unasked and unconfigured
// document is skipped, and then the replicator starts with the wake callback. After that, an
// invitation line is printed if asked, and an empty document with known peers waits for a first
// sync.
DocumentReplication::Started DocumentReplication::start(persist::DocumentStore& store,
                                                        const ReplicationRequest& request,
                                                        const std::string& program,
                                                        std::ostream& out, std::ostream& err,
                                                        std::function<void()> wake) {
  // True when the user asked to replicate on this run.
  const bool asked = request.invite || request.join.has_value();
  if (!store.path()) {
    if (asked) {
      err << program
          << ": replication needs the document's file, and this document is kept "
             "in memory only\n";
      return {nullptr, 1};
    }
    // An in-memory store with no request runs without replication and status 0.
    return {};
  }
  const std::filesystem::path& document = *store.path();
  if (request.join) {
    std::string error;
    if (!vesk_sync::Replicator::join(document, *request.join, error)) {
      err << program << ": cannot join: " << error << "\n";
      // A failed join returns 2, unlike the 1 used for the other failures.
      return {nullptr, 2};
    }
  }
  // A document set up for replication on an earlier run keeps replicating without any flag.
  if (!asked && !vesk_sync::Replicator::configured(document)) return {};

  vesk_sync::ReplicationOptions options;
  options.wake = std::move(wake);
  // Built before the replicator so the replicator can be started on this object's replica_ member.
  std::unique_ptr<DocumentReplication> replication(new DocumentReplication(store));
  auto started = vesk_sync::Replicator::start(replication->replica_, document, options);
  if (auto* why = std::get_if<std::string>(&started)) {
    err << program << ": replication: " << *why << "\n";
    // A window that was not asked to replicate still opens.
    return {nullptr, asked ? 1 : 0};
  }
  replication->replicator_ = std::move(std::get<std::unique_ptr<vesk_sync::Replicator>>(started));

  if (request.invite) {
    std::string error;
    std::optional<std::string> line = replication->replicator_->invite(error);
    if (!line) {
      err << program << ": cannot make an invitation: " << error << "\n";
      return {nullptr, 1};
    }
    // Flushed so a reader of the output gets the invitation line at once.
    out << *line << "\n";
    out.flush();
  }

  // A document without heads holds no changes yet, so it waits for a peer to fill it rather than
  // start fresh. A timeout only warns.
  const bool empty = store.document().get_heads().empty();
  if (empty && !vesk_sync::PeerBook(document).peers().empty()) {
    err << program << ": joining the peers' workspace...\n";
    if (!replication->replicator_->wait_for_first_sync(kFirstSyncWait)) {
      err << program << ": no peer answered within " << kFirstSyncWait.count()
          << " s; starting with an empty workspace\n";
    }
  }
  return {std::move(replication), 0};
}

}  // namespace vesk_ui::launch
