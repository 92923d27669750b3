/*
 * Opens a pipe with the given pipe2 flags and hands each end to its own owner, or gives none when
 * pipe2 fails.
 */
#include "posix_fd/pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace posix_fd {

std::optional<Pipe> open_pipe(int flags) {
  int fds[2];
  if (::pipe2(fds, flags) != 0) return std::nullopt;
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace posix_fd
