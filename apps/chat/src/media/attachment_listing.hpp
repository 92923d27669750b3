#pragma once
// The attachment picker's listing of the attachment directory: a bounded walk, one level of
// subdirectories deep, sorted by name.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace chat::media {

inline constexpr std::size_t kMaxWalkedEntries = 200;
inline constexpr std::size_t kMaxListedEntries = 60;

inline constexpr const char* kWorkspaceUnavailable = "workspace is unavailable";

struct PickerEntry {
  // The directory joined with the file name, byte for byte as the file system gave it (it need
  // not be UTF-8): importing it opens this very file. Never shown.
  std::string path;
  // The file name made valid UTF-8 (each broken sequence replaced), for display.
  std::string name;
  // Bytes of what the path leads to (links followed); 0 when that cannot be read.
  std::uint64_t size = 0;
  bool is_video = false;
  bool operator==(const PickerEntry&) const = default;
};

// Adds what `directory` holds to `entries` in the order the file system gives, until `entries`
// holds kMaxWalkedEntries. Subdirectories are walked (with descend off) only when `descend` is
// on, and skipped otherwise; everything that is not a directory (files, links, pipes...) is an
// entry. A directory or entry that cannot be read adds nothing.
void walk_dir(const std::filesystem::path& directory, bool descend,
              std::vector<PickerEntry>& entries);

// The walk of `directory`, sorted stably by the Unicode lower-case form of the names, cut to the
// first kMaxListedEntries.
std::vector<PickerEntry> list_files_sorted(const std::filesystem::path& directory);

// The listing, or kWorkspaceUnavailable when the directory's metadata cannot be read.
using WorkspaceListing = std::variant<std::vector<PickerEntry>, std::string>;
WorkspaceListing list_workspace(const std::filesystem::path& directory);

}  // namespace chat::media
