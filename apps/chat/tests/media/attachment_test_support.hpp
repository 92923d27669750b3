#pragma once
// Files and directories for the attachment tests, and a way to look at them as a user other
// than root, since root reads whatever a mode forbids.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chat::media::testing {

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file of `size` bytes that are not all alike.
inline void write_sized_file(const std::filesystem::path& path, std::uint64_t size) {
  std::string bytes(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  write_file(path, bytes);
}

inline constexpr uid_t kNobody = 65534;

// Runs `look` in a child process that has given up root (when it had it) and gives back what
// it returned; none when the child could not drop its rights or did not finish.
inline std::optional<std::string> as_unprivileged_user(const std::function<std::string()>& look) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(2);
    }
    const std::string seen = look();
    std::size_t done = 0;
    while (done < seen.size()) {
      const ssize_t n = ::write(fds[1], seen.data() + done, seen.size() - done);
      if (n <= 0) ::_exit(3);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string seen;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return seen;
}

// Lets the unprivileged user reach `dir` (a fresh temporary directory is the owner's alone).
inline void open_to_everyone(const std::filesystem::path& dir) {
  ::chmod(dir.c_str(), 0755);
}

}  // namespace chat::media::testing
