/*
 * Tests replace_file and open_pipe against the real file system in a fresh temporary directory per
 * test. The tests cover a full replacement with its mode and cleanup, a failing step with its
 * errno, a kept descriptor that still holds its lock, and a pipe's flags and its closing of both
 * ends.
 */
#include "posix_fd/file_writes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "posix_fd/pipe.hpp"

namespace posix_fd {
namespace {

namespace fs = std::filesystem;

// Each test writes in a directory of its own, removed after it.
class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X characters in place, so the buffer must be writable and
    // afterwards names the created directory.
    std::string pattern = (fs::temp_directory_path() / "posix-fd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Errors are ignored so a failed cleanup cannot fail the test.
    fs::remove_all(dir_, ignored);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

std::string content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ReplaceFile, ReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
  const fs::path target = dir() / "id";
  const fs::path temp = dir() / "id.tmp";
  std::ofstream(target) << "old content that is longer";
  // A leftover temporary file checks that it is cleared before the exclusive create.
  std::ofstream(temp) << "left by a crash";
  const std::string fresh(100000, 'x');  // more than one write may take

  const ReplacedFile written = replace_file(temp, target, fresh, {.mode = 0640});
  EXPECT_EQ(written.error, 0);
  EXPECT_FALSE(written.fd.valid());  // closed unless kept
  EXPECT_EQ(content(target), fresh);
  EXPECT_FALSE(fs::exists(temp));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and restored at once; the created mode
  // is 0640 with the mask's bits cleared.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0640u & ~mask);
  EXPECT_EQ(sync_directory(dir()), 0);
}

TEST_F(ReplaceFile, AFailedStepGivesItsErrnoAndRemovesTheTemporaryFile) {
  const fs::path temp = dir() / "doc.new";
  const fs::path target = dir() / "missing" / "doc";
  // The temporary file is written, then the rename fails because the target's directory does not
  // exist.
  const ReplacedFile written = replace_file(temp, target, std::string_view("text"));
  EXPECT_EQ(written.error, ENOENT);
  EXPECT_FALSE(written.fd.valid());
  EXPECT_FALSE(fs::exists(temp));
  // Here the temporary file's own directory is missing, so the open fails first.
  EXPECT_EQ(replace_file(dir() / "no-dir" / "t", dir() / "t", std::string_view("x")).error, ENOENT);
  EXPECT_EQ(sync_directory(dir() / "missing"), ENOENT);
  EXPECT_FALSE(errno_text(ENOENT).empty());
}

TEST_F(ReplaceFile, AKeptFileIsTheTargetAndHoldsItsLock) {
  const fs::path target = dir() / "doc";
  ReplacedFile written = replace_file(dir() / "doc.new", target, std::string_view("ab"),
                                      {.lock = true, .keep_open = true});
  ASSERT_EQ(written.error, 0);
  ASSERT_TRUE(written.fd.valid());
  // The kept descriptor now names the target and its offset is after "ab", so "cd" is appended.
  ASSERT_TRUE(write_all(written.fd.get(), "cd"));
  EXPECT_EQ(content(target), "abcd");
  // A second open gives a separate open file description, which the exclusive lock held through
  // written.fd refuses without blocking.
  UniqueFd other(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(other.valid());
  EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
}

TEST(Pipe, CarriesBytesWithItsFlagsAndClosesBothEnds) {
  int read_raw = -1, write_raw = -1;
  {
    std::optional<Pipe> pipe = open_pipe(O_CLOEXEC | O_NONBLOCK);
    ASSERT_TRUE(pipe);
    read_raw = pipe->read_end.get();
    write_raw = pipe->write_end.get();
    // O_NONBLOCK is a status flag read with F_GETFL; close-on-exec is a descriptor flag read with
    // F_GETFD.
    EXPECT_NE(::fcntl(read_raw, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(write_raw, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_TRUE(write_all(write_raw, "hi"));
    char got[4] = {};
    EXPECT_EQ(::read(read_raw, got, sizeof got), 2);
    EXPECT_EQ(std::string(got), "hi");
    EXPECT_EQ(::read(read_raw, got, sizeof got), -1);  // empty, and it does not block
    EXPECT_EQ(errno, EAGAIN);
  }
  // Leaving the scope destroyed both ends, so both numbers now fail with a closed descriptor.
  EXPECT_EQ(::fcntl(read_raw, F_GETFD), -1);
  EXPECT_EQ(::fcntl(write_raw, F_GETFD), -1);
}

}  // namespace
}  // namespace posix_fd
