#pragma once
// An owned POSIX file descriptor: closed when its owner goes, movable, never copied.

#include <unistd.h>

#include <utility>

namespace posix_fd {

class UniqueFd {
 public:
  // Takes ownership of `fd`; -1 owns nothing.
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now and tells whether the close succeeded, for writers that must see the error.
  bool close() { return ::close(release()) == 0; }

 private:
  int fd_;
};

}  // namespace posix_fd
