/*
 * Writes whole buffers to descriptors and replaces a file by writing a temporary file and renaming
 * it over the target. Both replace_file overloads chain exclusive create, optional lock,
 * write_all, optional fsync, optional close and rename, and stop at the first step that fails.
 * sync_directory flushes the directory entry that such a rename changed, and errno_text turns the
 * codes these functions give into messages.
 */
#include "posix_fd/file_writes.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace posix_fd {

// Loops because write may take fewer bytes than asked; EINTR retries with nothing counted, and any
// other failure gives false with write's errno still set.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool write_all(int fd, std::string_view text) {
  return write_all(fd, bytes_of(text));
}

int sync_directory(const std::filesystem::path& dir) {
  // An empty path, as parent_path gives for a bare file name, means the current directory.
  const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
  UniqueFd fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return errno;
  return 0;
}

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

ReplacedFile replace_file(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::span<const std::uint8_t> bytes, const ReplaceOptions& options) {
  ReplacedFile result;
  ::unlink(temp.c_str());
  // The unlink just above clears a file left under the temporary name, so O_EXCL then fails only
  // if another writer creates that name in between.
  result.fd = UniqueFd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, options.mode));
  if (!result.fd.valid()) {
    result.error = errno;
    return result;
  }
  // Locked before it takes the target's name, so that no other process slips in between.
  const bool ok =
      (!options.lock || ::flock(result.fd.get(), LOCK_EX | LOCK_NB) == 0) &&
      write_all(result.fd.get(), bytes) && (!options.durable || ::fsync(result.fd.get()) == 0) &&
      (options.keep_open || result.fd.close()) && std::rename(temp.c_str(), target.c_str()) == 0;
  // errno is read straight after the chain, before unlink can change it; the descriptor is then
  // dropped and the partial temporary file removed.
  if (!ok) {
    result.error = errno;
    result.fd = UniqueFd();
    ::unlink(temp.c_str());
  }
  return result;
}

ReplacedFile replace_file(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::string_view text, const ReplaceOptions& options) {
  return replace_file(temp, target, bytes_of(text), options);
}

}  // namespace posix_fd
