// Opening the document file: the checks before reading it, the repair of a damaged file and
// the fallback to a document kept in memory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "document_file.hpp"
#include "document_reader.hpp"
#include "store_frames.hpp"
#include "store_messages.hpp"
#include "vesk_ui/persist.hpp"

namespace vesk_ui::persist {
namespace {

DocumentStore in_memory(crdt::ActorId actor, PersistOptions options, StoreStatus status) {
  return DocumentStore(std::make_unique<crdt::Document>(std::move(actor)), nullptr, std::nullopt,
                       options, std::move(status));
}

// No file is used; `reason` says why, as the end of "Changes are not being saved: ...".
DocumentStore unsaved(crdt::ActorId actor, PersistOptions options, const std::string& reason) {
  tell_user(reason + ". Changes made in this session will not be saved.");
  StoreStatus status;
  status.condition = StoreCondition::InMemory;
  status.message = not_saving_message(reason);
  return in_memory(std::move(actor), options, std::move(status));
}

DocumentStore held_elsewhere(crdt::ActorId actor, PersistOptions options,
                             const std::filesystem::path& path) {
  tell_user(path.string() +
            " is open in another store (another copy of the program). Changes made in this "
            "session will not be saved.");
  StoreStatus status;
  status.condition = StoreCondition::InMemory;
  status.held_by_another_copy = true;
  status.message =
      "Another copy of the program holds " + path.string() + ": nothing typed here is saved.";
  return in_memory(std::move(actor), options, std::move(status));
}

DocumentStore with_file(std::unique_ptr<crdt::Document> document, crdt::ActorId actor,
                        std::unique_ptr<DocumentStore::File> file, PersistOptions options,
                        StoreStatus status) {
  // Only an empty actor is refused, and the document then keeps the fresh actor its load gave
  // it: what a new document takes in place of an empty one.
  [[maybe_unused]] const crdt::Status own_actor = document->set_actor(std::move(actor));
  // What was loaded is on disk already; only later changes are appended.
  document->save_incremental();
  std::filesystem::path path = file->path();
  return DocumentStore(std::move(document), std::move(file), std::move(path), options,
                       std::move(status));
}

DocumentStore start_new_file(crdt::ActorId actor, PersistOptions options,
                             const std::filesystem::path& path, StoreStatus status) {
  auto document = std::make_unique<crdt::Document>(actor);
  const std::vector<std::uint8_t> whole = frame_bytes(document->save());
  std::string error;
  std::optional<UniqueFd> fd = write_new_file(path, whole, options.durable, error);
  if (!fd) return unsaved(actor, options, "cannot create " + path.string() + ": " + error);
  auto file = std::make_unique<DocumentStore::File>(path, std::move(*fd), whole.size());
  return with_file(std::move(document), std::move(actor), std::move(file), options,
                   std::move(status));
}

bool same_file(int fd, const std::filesystem::path& path) {
  struct stat open_info {};
  struct stat path_info {};
  return ::fstat(fd, &open_info) == 0 && ::stat(path.c_str(), &path_info) == 0 &&
         open_info.st_dev == path_info.st_dev && open_info.st_ino == path_info.st_ino;
}

// Why a file of this kind and size is not opened as the document; none when it may be.
std::optional<std::string> refusal(const std::filesystem::path& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) {
    const char* kind = S_ISDIR(info.st_mode)    ? "a directory"
                       : S_ISCHR(info.st_mode)  ? "a character device"
                       : S_ISBLK(info.st_mode)  ? "a block device"
                       : S_ISFIFO(info.st_mode) ? "a pipe"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "something else";
    return path.string() + " is " + kind + ", not a regular file; it was left untouched";
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxDocumentFileBytes) {
    return path.string() + " is larger than 1 GiB (" + std::to_string(info.st_size) +
           " bytes); it was left untouched";
  }
  return std::nullopt;
}

// The file holds something, but nothing of it reads as a document.
DocumentStore replace_unreadable(crdt::ActorId actor, PersistOptions options,
                                 const std::filesystem::path& path, UniqueFd fd,
                                 const std::string& why) {
  fd = UniqueFd();
  std::string move_error;
  std::optional<std::filesystem::path> kept = move_aside(path, std::time(nullptr), move_error);
  if (!kept) {
    return unsaved(actor, options,
                   path.string() + " cannot be read as a document (" + why +
                       ") and could not be moved aside (" + move_error + ")");
  }
  StoreStatus status;
  status.kept_aside = kept;
  status.notice = path.string() + " could not be read as a document (" + why + "). It is kept as " +
                  kept->string() + " and a new, empty document was started.";
  tell_user(status.notice);
  return start_new_file(std::move(actor), options, path, std::move(status));
}

// Brings a damaged file back to something that reads cleanly, keeping a copy of it first.
StoreStatus repair(DocumentStore::File& file, crdt::Document& document,
                   std::span<const std::uint8_t> bytes, const ReadDocument& read,
                   PersistOptions options) {
  StoreStatus status;
  const std::filesystem::path& path = file.path();
  if (read.damaged.empty()) {
    if (read.torn_from) {
      // A write that a crash cut short: it never counted as saved.
      if (auto error = file.truncate(*read.torn_from, options.durable)) {
        tell_user("cannot cut the unfinished last write off " + path.string() + " (" + *error +
                  "); the next change is written over it.");
      }
      tell_user("dropped the unfinished last write (" +
                std::to_string(bytes.size() - *read.torn_from) + " bytes) of " + path.string() +
                ".");
    }
    return status;
  }

  std::string copy_error;
  std::optional<std::filesystem::path> copy =
      copy_aside(path, bytes, std::time(nullptr), copy_error);
  if (!copy) {
    // Nothing is cut or rewritten then: the damaged bytes exist nowhere else. New changes go
    // after them, and the next open reads around them again.
    status.notice = path.string() + " is damaged (" + read.first_problem +
                    ") and no copy of it could be kept (" + copy_error +
                    "). What could be read is in use; the file is left as it is and new changes "
                    "are added to it.";
  } else {
    status.kept_aside = copy;
    status.notice = path.string() + " was damaged (" + read.first_problem +
                    "). Everything else in it was read, and the file as it was is kept as " +
                    copy->string() + ".";
    if (read.damaged_only_at_the_end()) {
      if (auto error = file.truncate(read.good_end, options.durable)) {
        tell_user("cannot cut the damaged end off " + path.string() + " (" + *error +
                  "); the next change is written over it.");
      }
    } else if (auto error = file.replace(frame_bytes(document.save()), options.durable)) {
      tell_user("cannot rewrite " + path.string() + " without its damaged part (" + *error +
                "); new changes are added after it.");
    }
  }
  if (const std::size_t awaited = document.missing_deps().size(); awaited > 0) {
    status.notice += " Changes that build on " + std::to_string(awaited) +
                     " earlier ones lost in the damage are kept, and apply once those arrive "
                     "from a peer.";
  }
  tell_user(status.notice);
  return status;
}

}  // namespace

DocumentStore open(crdt::ActorId actor, PersistOptions options) {
  StoreStatus status;
  status.condition = StoreCondition::InMemory;
  status.message = not_saving_message("there is no data directory to keep them in");
  return in_memory(std::move(actor), options, std::move(status));
}

DocumentStore open_migrating(crdt::ActorId actor, PersistOptions options,
                             const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      return unsaved(
          actor, options,
          "cannot create the folder " + path.parent_path().string() + ": " + error.message());
    }
  }

  // Looked at before it is opened: opening a device or a pipe can have effects of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (auto refused = refusal(path, info)) return unsaved(actor, options, *refused);
  } else if (errno != ENOENT) {
    return unsaved(actor, options, "cannot open " + path.string() + ": " + errno_text(errno));
  }

  UniqueFd fd;
  // Another process may swap the file (a rewrite) between our open and our lock: open again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    fd = UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
      if (errno == ENOENT) return start_new_file(actor, options, path, {});
      return unsaved(actor, options, "cannot open " + path.string() + ": " + errno_text(errno));
    }
    // What was opened is what counts: the path may have changed since it was looked at.
    if (::fstat(fd.get(), &info) != 0) {
      return unsaved(actor, options, "cannot open " + path.string() + ": " + errno_text(errno));
    }
    if (auto refused = refusal(path, info)) return unsaved(actor, options, *refused);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return held_elsewhere(actor, options, path);
    if (same_file(fd.get(), path)) break;
  }

  std::string read_error;
  std::optional<std::vector<std::uint8_t>> bytes =
      read_all(fd.get(), kMaxDocumentFileBytes, read_error);
  if (!bytes) return unsaved(actor, options, "cannot read " + path.string() + ": " + read_error);
  if (bytes->empty()) return start_new_file(actor, options, path, {});

  ReadDocument read = read_document(*bytes);
  if (!read.read_anything) {
    const std::string why =
        read.first_problem.empty() ? "it holds no complete part of one" : read.first_problem;
    return replace_unreadable(actor, options, path, std::move(fd), why);
  }
  auto file = std::make_unique<DocumentStore::File>(path, std::move(fd), bytes->size());
  StoreStatus status = repair(*file, *read.document, *bytes, read, options);
  return with_file(std::move(read.document), std::move(actor), std::move(file), options,
                   std::move(status));
}

}  // namespace vesk_ui::persist
