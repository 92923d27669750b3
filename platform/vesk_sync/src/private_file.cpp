/*
 * POSIX helpers for the small private files: read_file_text reads a whole file in 8 KiB chunks,
 * and replace_private_file writes a temporary file beside the target through
 * posix_fd::replace_file and then syncs the directory so the rename lasts.
 */
#include "private_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <posix_fd/file_writes.hpp>
#include <posix_fd/unique_fd.hpp>

namespace vesk_sync {
namespace {

std::string failure(const std::string& what, int error) {
  return what + ": " + posix_fd::errno_text(error);
}

}  // namespace

std::optional<std::string> read_file_text(const std::filesystem::path& path, std::string& error) {
  error.clear();
  posix_fd::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = file.get();
  if (fd < 0) {
    // A missing file returns no text and an empty error, which callers use to tell absence from
    // failure.
    if (errno != ENOENT) error = failure("cannot open " + path.string(), errno);
    return std::nullopt;
  }
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = failure("cannot read " + path.string(), errno);
      return std::nullopt;
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

bool replace_private_file(const std::filesystem::path& path, const std::string& content,
                          std::string& error) {
  std::error_code ec;
  // Errors here are ignored; the write below reports a directory that could not be made.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path temp = path;
  // The process id in the name keeps two processes writing the same file from sharing a temporary
  // file.
  temp += ".tmp-" + std::to_string(::getpid());
  if (const int failed = posix_fd::replace_file(temp, path, content).error) {
    error = failure("cannot write " + path.string(), failed);
    return false;
  }
  if (path.has_parent_path()) posix_fd::sync_directory(path.parent_path());
  return true;
}

}  // namespace vesk_sync
