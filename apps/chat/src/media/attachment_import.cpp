#include "media/attachment_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include <posix_fd/unique_fd.hpp>
#include <vdoc/blob_store.hpp>

#include "json/utf8.hpp"
#include "media/attachment_dir.hpp"

namespace chat::media {
namespace {

// Bytes read from a file, without zero-filling a buffer that the read overwrites anyway.
struct ReadBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {data.get(), size}; }
};

// Reads in pieces a whole number of 8-byte words long: some kernel files refuse other counts.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
// Reading stops once the bytes pass the limit, which is all it takes to tell the file grew.
constexpr std::size_t kMostBytesRead = kMaxAttachmentBytes + kReadPiece;

// The file's bytes up to a little past the limit; none when a read fails. `expected` is the size
// the file had when looked at, which sizes the buffer so a file that keeps it is read in one go.
std::optional<ReadBytes> read_up_to_limit(int fd, std::uint64_t expected) {
  std::size_t capacity =
      static_cast<std::size_t>(std::min<std::uint64_t>(expected, kMaxAttachmentBytes)) + kReadPiece;
  ReadBytes read{std::make_unique_for_overwrite<std::uint8_t[]>(capacity), 0};
  while (read.size <= kMaxAttachmentBytes) {
    if (read.size == capacity) {
      // Longer than it said: grow, but never past what it takes to notice it is too long.
      const std::size_t grown = std::min(capacity * 2, kMostBytesRead);
      auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
      std::memcpy(larger.get(), read.data.get(), read.size);
      read.data = std::move(larger);
      capacity = grown;
    }
    const std::size_t want = std::min(kReadPiece, capacity - read.size);
    const ssize_t n = ::read(fd, read.data.get() + read.size, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    read.size += static_cast<std::size_t>(n);
  }
  return read;
}

std::string display_name(std::string_view path) {
  const std::filesystem::path name = std::filesystem::path(path).filename();
  if (name.empty() || name == "." || name == "..") return "file";
  return json::valid_utf8(name.native());
}

}  // namespace

ImportOutcome check_and_store_attachment(std::string_view path_text) {
  const std::string path(path_text);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::string(kFileUnavailable);
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kMaxAttachmentBytes) {
    return std::string(kFileNotShareable);
  }

  // Without waiting for a writer, should a pipe have taken the file's place since the look.
  const posix_fd::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat opened {};
  if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    return std::string(kFileUnreadable);
  }
  const std::optional<ReadBytes> read =
      read_up_to_limit(fd.get(), static_cast<std::uint64_t>(opened.st_size));
  if (!read) return std::string(kFileUnreadable);
  if (read->size == 0) return std::string(kFileEmpty);
  if (read->size > kMaxAttachmentBytes) return std::string(kFileGrew);

  ImportedFile file;
  file.name = display_name(path);
  const vdoc::blobstore::ImageSize size = vdoc::blobstore::sniff(read->view());
  vdoc::blobstore::Result<vdoc::blobstore::BlobId> stored = vdoc::blobstore::put(read->view());
  if (!stored) return std::string(kStoreRefused);

  const std::optional<vdoc::blobstore::Bytes> held = vdoc::blobstore::get(stored.value());
  if (!held || !std::equal(held->begin(), held->end(), read->view().begin(), read->view().end())) {
    return std::string(kVerificationFailed);
  }
  file.blob = stored.value();
  file.size = read->size;
  file.width = size.width;
  file.height = size.height;
  file.is_video = is_video_name(file.name);
  return file;
}

}  // namespace chat::media
