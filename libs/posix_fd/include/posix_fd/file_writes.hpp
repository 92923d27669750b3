#pragma once
// Writing files so that a crash leaves the old content or the new, never a torn one: the whole
// buffer written, flushed, and renamed over the target; errors as errno values.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "posix_fd/unique_fd.hpp"

namespace posix_fd {

// Writes all of `bytes`, going on after short writes and interruptions; false with errno set
// when a write fails.
bool write_all(int fd, std::span<const std::uint8_t> bytes);
bool write_all(int fd, std::string_view text);

// Flushes the entries of a directory (a rename in it); 0 or the errno. An empty path is the
// working directory.
int sync_directory(const std::filesystem::path& dir);

// What strerror says of an errno value.
std::string errno_text(int error);

struct ReplaceOptions {
  mode_t mode = 0600;
  bool durable = true;     // the bytes reach the disk before the rename
  bool lock = false;       // an exclusive lock is held before the file takes the target's name
  bool keep_open = false;  // the file stays open for the caller; else it is closed, and a
                           // failed close fails the write
};

// A file written under `temp` and renamed over `target`: open for reading and writing when the
// caller keeps it, and the errno of the step that failed otherwise (0 on success).
struct ReplacedFile {
  UniqueFd fd;
  int error = 0;
};

// Writes `bytes` into a new file at `temp` (one left there by a crash is removed first), then
// renames it over `target`. On failure the temporary file is removed. The directory is not
// flushed: callers that need the rename to last call sync_directory.
ReplacedFile replace_file(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::span<const std::uint8_t> bytes, const ReplaceOptions& options = {});
ReplacedFile replace_file(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::string_view text, const ReplaceOptions& options = {});

}  // namespace posix_fd
