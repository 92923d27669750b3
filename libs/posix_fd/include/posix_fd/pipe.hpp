#pragma once
// An owned pipe: both ends close when it goes.

#include <optional>

#include "posix_fd/unique_fd.hpp"

namespace posix_fd {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// A new pipe with the pipe2 flags (O_CLOEXEC, O_NONBLOCK, ...); none when the system has no
// descriptor left (errno says why).
std::optional<Pipe> open_pipe(int flags);

}  // namespace posix_fd
