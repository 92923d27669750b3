#pragma once
// Small files that only the user may read, replaced whole so that a crash leaves the old
// content or the new, never a torn one.

#include <filesystem>
#include <optional>
#include <string>

namespace vesk_sync {

// The whole file; none when it does not exist or cannot be read (`error` says which).
std::optional<std::string> read_file_text(const std::filesystem::path& path, std::string& error);
// Writes a temporary file (mode 0600) beside `path`, flushes it and renames it over `path`.
bool replace_private_file(const std::filesystem::path& path, const std::string& content,
                          std::string& error);

}  // namespace vesk_sync
