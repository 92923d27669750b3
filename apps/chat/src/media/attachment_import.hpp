#pragma once
// Importing one file of the attachment directory into the process-wide blob store.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace chat::media {

inline constexpr std::uint64_t kMaxAttachmentBytes = 33'554'432;  // 32 MiB

// The import's failures, each ending it.
inline constexpr const char* kFileUnavailable = "file is unavailable";
inline constexpr const char* kFileNotShareable = "file is not shareable or exceeds 32 MiB";
inline constexpr const char* kFileUnreadable = "could not read file";
inline constexpr const char* kFileEmpty = "file is empty";
inline constexpr const char* kFileGrew = "file exceeds 32 MiB";
inline constexpr const char* kStoreRefused = "shared content store refused the attachment";
inline constexpr const char* kVerificationFailed = "shared byte verification failed";

// A file now held by the blob store under `blob`.
struct ImportedFile {
  std::string name;  // the path's last component made valid UTF-8, or "file"
  std::string blob;  // the id the store gave
  std::uint64_t size = 0;
  std::uint32_t width = 0;  // of an image the store could size; 0 x 0 otherwise
  std::uint32_t height = 0;
  bool is_video = false;
  bool operator==(const ImportedFile&) const = default;
};

// The imported file, or the text of the check that stopped the import.
using ImportOutcome = std::variant<ImportedFile, std::string>;

// Reads the file at `path` (bytes, not necessarily UTF-8; links followed) whole, stores it and
// reads it back from the store to compare. The store may keep the bytes even when the comparison
// fails; the id is then never handed out.
ImportOutcome check_and_store_attachment(std::string_view path);

}  // namespace chat::media
