#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crdt/document.hpp"

// The persisted document store: keeps the application's replicated document and writes every
// change of it to disk.
namespace vesk_ui::persist {

// A document file larger than this is refused (left untouched, never read): reading it whole
// would take that much memory, and no chat document comes near it.
inline constexpr std::uint64_t kMaxDocumentFileBytes = std::uint64_t{1} << 30;  // 1 GiB

struct PersistOptions {
  // The file is rewritten as one whole save once the chunks appended since the last whole save
  // pass both this and the size of that save.
  std::uint64_t compact_after_bytes = 1 << 20;
  // Flush to the disk after every write. Off only where durability does not matter (measuring
  // the rest of the work).
  bool durable = true;
};

struct PersistError {
  std::string message;
};

enum class StoreCondition {
  Saving,     // every change persist() took is on disk
  NotSaving,  // the file is in use but writing to it fails; persist() retries with each change
  InMemory,   // no file is used: changes made here are lost when the program ends
};

// What the person has to be told about the store, for the window to show. Every text is a
// whole sentence that names the file.
struct StoreStatus {
  StoreCondition condition = StoreCondition::Saving;
  // While the condition is not Saving, why changes are not being saved; shown for as long as
  // it lasts. "Changes are not being saved: cannot write <path>: No space left on device."
  std::string message;
  // InMemory because another copy of the program holds the file: nothing typed here is saved.
  bool held_by_another_copy = false;
  // When the file was found damaged on opening: where the file as it was is kept (beside it,
  // as "<name>.corrupt-<unix time>"); what could be read is in use.
  std::optional<std::filesystem::path> kept_aside;
  // Said once, at opening: what was found wrong with the file and what was done about it.
  // Empty when nothing was.
  std::string notice;

  friend bool operator==(const StoreStatus&, const StoreStatus&) = default;
};

// What the window shows of a status, a sentence or two a line, for as long as the status lasts:
// why changes are not being saved (or that another copy holds the document), then what was found
// wrong with the file on opening and where the damaged file was kept. Empty when all is well.
std::vector<std::string> status_lines(const StoreStatus& status);

// The document and, when it has one, its file: a sequence of framed chunks (each with its
// length and checksum), a whole save followed by the changes appended one persist at a time.
// A crash loses at most the chunk being written, which the next open drops as a torn tail; a
// chunk damaged on disk is skipped and every intact chunk after it is still read.
//
// Changes from peers are persisted exactly like local ones: apply them to document()
// (crdt::Document::apply_changes), then call persist(). Those whose dependencies have not
// arrived yet are written too, and wait in the document until the dependencies come. Call
// persist() after applying them even when the heads did not move (waiting changes do not
// move them, and the frame loop persists only when the heads moved).
//
// Main thread only, like the document.
class DocumentStore {
 public:
  DocumentStore(DocumentStore&&) noexcept;
  DocumentStore& operator=(DocumentStore&&) noexcept;
  ~DocumentStore();  // persists what is left

  crdt::Document& document() { return *document_; }
  const crdt::Document& document() const { return *document_; }

  // Writes the changes made or received since the last persist to the file and flushes them
  // to disk, so nothing of them is lost once this returns without an error: the frame loop
  // calls it after every frame that changed the document. Does nothing when nothing changed or
  // the store has no file.
  //
  // A failed write leaves the file as it was; the changes stay with the store and the next
  // persist writes them together with whatever came since, until one succeeds (the status says
  // NotSaving meanwhile). A failed rewrite into one whole save (done now and then to keep the
  // file small) changes nothing: appending goes on and the rewrite is tried again later.
  std::optional<PersistError> persist();

  // The file, or none for a document kept in memory only.
  const std::optional<std::filesystem::path>& path() const { return path_; }

  const StoreStatus& status() const { return status_; }
  // Called with the status now and whenever it changes (from persist(), on the main thread).
  void on_status_change(std::function<void(const StoreStatus&)> listener);

  class File;
  DocumentStore(std::unique_ptr<crdt::Document> document, std::unique_ptr<File> file,
                std::optional<std::filesystem::path> path, PersistOptions options,
                StoreStatus status);

 private:
  void compact();
  std::uint64_t compaction_threshold() const;
  void set_status(StoreStatus status);

  std::unique_ptr<crdt::Document> document_;
  std::unique_ptr<File> file_;
  std::optional<std::filesystem::path> path_;
  PersistOptions options_;
  std::uint64_t whole_save_bytes_ = 0;    // size of the whole save the file starts with
  std::uint64_t appended_bytes_ = 0;      // chunks appended after it
  std::uint64_t next_compaction_at_ = 0;  // appended bytes at which to rewrite the file
  // Changes taken from the document that are not on disk yet (a write failed).
  std::vector<std::uint8_t> unwritten_;
  StoreStatus status_;
  std::function<void(const StoreStatus&)> listener_;
};

// Opens the document file at `path`, creating it and its directories when missing, with edits of
// this process made as `actor`. Never fails: what goes wrong is in the store's status (and on
// stderr), and the document is then kept in memory where no file can be used.
//
// - A path that is not a regular file (a directory, a device, a pipe), or a file larger than
//   kMaxDocumentFileBytes, is refused and left untouched: the document is kept in memory.
// - A file that another store (another copy of the program) holds is left to it: the document
//   is kept in memory (StoreStatus::held_by_another_copy).
// - A damaged file is read wherever it checks out and kept beside as
//   "<name>.corrupt-<unix time>" first; then the damage is cut off (damage at the end only) or
//   the file rewritten from what was read. A last chunk cut short by a crash is just cut off.
// - A file that cannot be read as a document at all is kept beside under that name and a new
//   document is started.
DocumentStore open_migrating(crdt::ActorId actor, PersistOptions options,
                             const std::filesystem::path& path);

// A new document kept in memory only, for when there is no place to keep a file (the status
// says so).
DocumentStore open(crdt::ActorId actor, PersistOptions options);

// The document in the bytes of a store's file, read as opening the store reads them (damaged parts
// skipped), without taking the file: for looking at a file that a running copy holds.
std::unique_ptr<crdt::Document> read_document_bytes(std::span<const std::uint8_t> bytes);

}  // namespace vesk_ui::persist
