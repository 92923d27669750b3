#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include <posix_fd/unique_fd.hpp>

namespace vdoc::blobstore {

using posix_fd::UniqueFd;

enum class ReadStatus { Ok, Missing, TooLarge, Failed };

struct ReadResult {
  ReadStatus status = ReadStatus::Failed;
  std::vector<std::uint8_t> bytes;
};

// Reads a whole file of at most max_bytes.
ReadResult read_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Writes the bytes to `temp` (a name of this write's own), flushes them to disk and renames the
// file to `target`, then flushes the directory. Gives errno on failure (and removes the temporary
// file).
int write_file_atomically(const std::filesystem::path& temp, const std::filesystem::path& target,
                          std::span<const std::uint8_t> bytes);

// Creates the directory and its missing parents, readable by the owner only.
int make_private_dirs(const std::filesystem::path& dir);

}  // namespace vdoc::blobstore
