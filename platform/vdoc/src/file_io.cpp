/*
 * Reads and writes whole files for the blob store. read_file checks type and size with fstat and
 * then reads into a buffer of that size; write_file_atomically runs replace_file and then flushes
 * the target's directory; make_private_dirs creates missing parents before each child, each with
 * owner-only mode.
 */
#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <posix_fd/file_writes.hpp>

namespace vdoc::blobstore {

ReadResult read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  ReadResult result;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    result.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    return result;
  }
  struct stat info {};
  // An fstat failure or a non-regular file, such as a directory, leaves the default Failed status.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return result;
  // Checked before allocating, so an oversized file is never read.
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    result.status = ReadStatus::TooLarge;
    return result;
  }
  result.bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < result.bytes.size()) {
    const ssize_t n = ::read(fd.get(), result.bytes.data() + done, result.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shrank under us: what we have does not hash right, which get notices
    done += static_cast<std::size_t>(n);
  }
  result.bytes.resize(done);
  result.status = ReadStatus::Ok;
  return result;
}

int write_file_atomically(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::span<const std::uint8_t> bytes) {
  if (const int error = posix_fd::replace_file(temp, target, bytes).error) return error;
  // The rename is durable only once the directory holding the new entry is flushed.
  return posix_fd::sync_directory(target.parent_path());
}

int make_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return 0;
  struct stat info {};
  // An existing directory is accepted with whatever mode it has; an existing non-directory gives
  // ENOTDIR.
  if (::stat(dir.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  // Recursion stops at the root, whose parent is itself.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (int error = make_private_dirs(dir.parent_path())) return error;
  }
  // EEXIST means another caller created it between the stat and here, which counts as success.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace vdoc::blobstore
