/*
 * Keeps the document file in step with what was written to it. File holds length_, the end of the
 * bytes known to be good. It appends at that offset, rewrites the whole file through
 * write_new_file, or cuts the file back. write_new_file leaves the writing and renaming of a
 * sibling ".new" file to posix_fd::replace_file, then flushes the directory when durable. read_all
 * reads an open descriptor up to a size limit. move_aside and copy_aside put a file, or given
 * bytes, under a free ".corrupt-<time>" name without overwriting anything.
 */
#include "document_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vesk_ui::persist {

void sync_parent_directory(const std::filesystem::path& path) {
  posix_fd::sync_directory(path.parent_path());
}

std::optional<std::string> DocumentStore::File::append(std::span<const std::uint8_t> bytes,
                                                       bool durable) {
  // Seeking to length_ rather than to the real end means bytes past it, such as a tail a failed
  // truncate left, are written over rather than followed.
  if (::lseek(fd_.get(), static_cast<off_t>(length_), SEEK_SET) < 0) return errno_text(errno);
  if (!posix_fd::write_all(fd_.get(), bytes) || (durable && ::fdatasync(fd_.get()) != 0)) {
    const int error = errno;
    // Leave no half chunk behind that later chunks would be appended after.
    if (::ftruncate(fd_.get(), static_cast<off_t>(length_)) == 0 && durable) {
      ::fdatasync(fd_.get());
    }
    return errno_text(error);
  }
  // Advanced only after the whole write, and its sync when durable, succeeded, so length_ never
  // covers part of a chunk.
  length_ += bytes.size();
  return std::nullopt;
}

std::optional<std::string> DocumentStore::File::replace(std::span<const std::uint8_t> bytes,
                                                        bool durable) {
  std::string error;
  std::optional<UniqueFd> fresh = write_new_file(path_, bytes, durable, error);
  if (!fresh) return error;
  // Taking the new descriptor keeps the lock requested from replace_file (lock = true) on the file
  // now at path_.
  fd_ = std::move(*fresh);
  length_ = bytes.size();
  return std::nullopt;
}

std::optional<std::string> DocumentStore::File::truncate(std::uint64_t length, bool durable) {
  length_ = length;
  if (::ftruncate(fd_.get(), static_cast<off_t>(length)) != 0 ||
      (durable && ::fdatasync(fd_.get()) != 0)) {
    return errno_text(errno);
  }
  return std::nullopt;
}

std::optional<UniqueFd> write_new_file(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes, bool durable,
                                       std::string& error) {
  std::filesystem::path temp = path;
  temp += ".new";  // one left by a crash half-way through an earlier rewrite is replaced
  posix_fd::ReplacedFile written = posix_fd::replace_file(
      temp, path, bytes, {.mode = 0600, .durable = durable, .lock = true, .keep_open = true});
  if (written.error != 0) {
    error = errno_text(written.error);
    return std::nullopt;
  }
  // A rename reaches disk only once its directory entry does, so durable writes also flush the
  // parent directory.
  if (durable) sync_parent_directory(path);
  return std::move(written.fd);
}

std::optional<std::vector<std::uint8_t>> read_all(int fd, std::uint64_t limit, std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno_text(errno);
    return std::nullopt;
  }
  // Checks the size at the time of the fstat only; growth during the read is caught in the loop
  // below.
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    error = "it is larger than " + std::to_string(limit) + " bytes";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (true) {
    if (done == bytes.size()) {
      // Grew since the stat.
      if (bytes.size() > limit) {
        error = "it grew beyond " + std::to_string(limit) + " bytes while it was read";
        return std::nullopt;
      }
      // Grows in 4096-byte steps, but never past limit + 1, so one extra byte trips the check
      // above. With limit 10000 and size 10000, the buffer becomes 10001; if one more byte
      // arrives, done reaches 10001, and 10001 > 10000 fails.
      bytes.resize(std::min<std::uint64_t>(bytes.size() + 4096, limit + 1));
    }
    // pread at offset done leaves the descriptor's own offset alone.
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno_text(errno);
      return std::nullopt;
    }
    // End of file: done is the real length, which may be less than st_size if the file shrank
    // meanwhile.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

namespace {

// Renames `from` to the first free "<path>.corrupt-<time>[-n]" name without ever replacing a file.
std::optional<std::filesystem::path> rename_to_free_name(const std::filesystem::path& from,
                                                         const std::filesystem::path& path,
                                                         std::int64_t unix_time,
                                                         std::string& error) {
  std::filesystem::path base = path;
  base += ".corrupt-" + std::to_string(unix_time);
  // Only EEXIST moves on to the next suffix; any other error stops at once, and after 10000 taken
  // names it gives up.
  for (int n = 0; n < 10000; ++n) {
    std::filesystem::path candidate = base;
    if (n > 0) {
      candidate += "-";  // appended apart: g++ 12 at -O3 warns falsely on "-" + to_string(n)
      candidate += std::to_string(n);
    }
    // RENAME_NOREPLACE makes the check and the rename a single step, so a name created meanwhile
    // by another process is never overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      // Flushes the directory of path, which also holds from in both callers, since their names
      // are path plus a suffix.
      sync_parent_directory(path);
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  error = errno_text(errno);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> move_aside(const std::filesystem::path& path,
                                                std::int64_t unix_time, std::string& error) {
  // from and path are the same: the damaged file itself is renamed.
  return rename_to_free_name(path, path, unix_time, error);
}

std::optional<std::filesystem::path> copy_aside(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes,
                                                std::int64_t unix_time, std::string& error) {
  std::filesystem::path temp = path;
  temp += ".copy";
  ::unlink(temp.c_str());
  // O_EXCL fails if the name was recreated after the unlink, rather than writing through whatever
  // is there.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  // fsync comes before the rename, so the copy's bytes are on disk before its ".corrupt" name
  // appears.
  if (!fd.valid() || !posix_fd::write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    error = errno_text(errno);
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  auto moved = rename_to_free_name(temp, path, unix_time, error);
  // On failure the temporary copy is removed, so no stray ".copy" file stays beside the document.
  if (!moved) ::unlink(temp.c_str());
  return moved;
}

}  // namespace vesk_ui::persist
