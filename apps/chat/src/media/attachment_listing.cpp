/*
 * Lists the attachment directory for the picker through directory descriptors, so each name is
 * resolved inside the directory stream that produced it. The walk shares one entries vector across
 * the top level and one level of subdirectories, stopping at the walked cap. It then sorts by an
 * ICU lower-case key and keeps the first listed-cap entries.
 */
#include "media/attachment_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/casemap.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>

#include "json/utf8.hpp"
#include "media/attachment_dir.hpp"

namespace chat::media {
namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

// Opens the directory `name` relative to `at_fd` (AT_FDCWD for a plain path); null when it cannot
// be read.
DirHandle open_dir(int at_fd, const char* name, int extra_flags) {
  // extra_flags carries O_NOFOLLOW for subdirectories, so a link in a directory's place is
  // refused.
  const int fd = ::openat(at_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags);
  if (fd < 0) return nullptr;
  DirHandle dir(::fdopendir(fd));
  // fdopendir owns the descriptor only on success; on failure it is closed here.
  if (!dir) ::close(fd);
  return dir;
}

bool is_dot_or_dot_dot(std::string_view name) {
  return name == "." || name == "..";
}

// Whether the entry is a directory, without following a link; none when its type cannot be read.
std::optional<bool> is_directory(int dir_fd, const dirent& entry) {
  // The type readdir reports saves a stat call; only when it is DT_UNKNOWN does fstatat run,
  // without following links, so a link to a directory counts as a file entry.
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info {};
  if (::fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return S_ISDIR(info.st_mode);
}

std::uint64_t followed_size(int dir_fd, const char* name) {
  struct stat info {};
  // Flag 0 follows links, so a link's size is its target's; a dangling link gives 0.
  if (::fstatat(dir_fd, name, &info, 0) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

void walk_open_dir(DirHandle dir, const std::filesystem::path& directory, bool descend,
                   std::vector<PickerEntry>& entries) {
  const int dir_fd = ::dirfd(dir.get());
  while (true) {
    const dirent* entry = ::readdir(dir.get());
    // The end, or a failed read, which leaves the stream in no state to go on from.
    if (entry == nullptr) return;
    const std::string_view name(entry->d_name);
    if (is_dot_or_dot_dot(name)) continue;
    // The cap is checked before each addition against the shared vector, so a subdirectory that
    // fills it also stops its parent at the parent's next entry.
    if (entries.size() >= kMaxWalkedEntries) return;
    const std::optional<bool> directory_entry = is_directory(dir_fd, *entry);
    if (!directory_entry) continue;
    if (*directory_entry) {
      if (!descend) continue;
      // Not through a link that took the directory's place since it was read.
      if (DirHandle sub = open_dir(dir_fd, entry->d_name, O_NOFOLLOW)) {
        // Descend is off here, so the walk goes one level deep at most.
        walk_open_dir(std::move(sub), directory / name, false, entries);
      }
      continue;
    }
    PickerEntry added;
    added.path = (directory / name).native();
    added.name = json::valid_utf8(name);
    added.size = followed_size(dir_fd, entry->d_name);
    added.is_video = is_video_name(added.name);
    entries.push_back(std::move(added));
  }
}

// The full lower-case form (root locale); the text itself if ICU refuses it.
std::string unicode_lower(std::string_view text) {
  // This keeps the length and the buffer size (text.size() + 8) within int32_t, which ICU takes.
  if (text.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::string(text);
  const auto length = static_cast<int32_t>(text.size());
  std::string lower(text.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        icu::CaseMap::utf8ToLower("", 0, text.data(), length, lower.data(),
                                  static_cast<int32_t>(lower.size()), nullptr, status);
    // On overflow ICU reports the length it needs; the buffer is resized to it and the second
    // attempt writes in full.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.resize(static_cast<std::size_t>(written));
      continue;
    }
    if (U_FAILURE(status)) break;
    lower.resize(static_cast<std::size_t>(written));
    return lower;
  }
  return std::string(text);
}

}  // namespace

void walk_dir(const std::filesystem::path& directory, bool descend,
              std::vector<PickerEntry>& entries) {
  if (DirHandle dir = open_dir(AT_FDCWD, directory.c_str(), 0)) {
    walk_open_dir(std::move(dir), directory, descend, entries);
  }
}

std::vector<PickerEntry> list_files_sorted(const std::filesystem::path& directory) {
  std::vector<PickerEntry> walked;
  walk_dir(directory, true, walked);
  std::vector<std::string> keys;
  keys.reserve(walked.size());
  for (const PickerEntry& entry : walked) keys.push_back(unicode_lower(entry.name));
  std::vector<std::size_t> order(walked.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Indices are sorted instead of entries, and the keys are computed once beforehand; equal keys
  // keep walk order. Cutting after sorting keeps the alphabetically first 60 of up to 200 walked.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  order.resize(std::min(order.size(), kMaxListedEntries));
  std::vector<PickerEntry> listed;
  listed.reserve(order.size());
  for (std::size_t index : order) listed.push_back(std::move(walked[index]));
  return listed;
}

WorkspaceListing list_workspace(const std::filesystem::path& directory) {
  struct stat info {};
  // Only a failed stat is an error; a directory that can be stat'ed but not opened lists as empty.
  if (::stat(directory.c_str(), &info) != 0) return std::string(kWorkspaceUnavailable);
  return list_files_sorted(directory);
}

}  // namespace chat::media
