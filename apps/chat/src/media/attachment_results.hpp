#pragma once
// What the window does with the attachment workers' results: the status texts it shows, which
// results it still waits for, and the message an imported file becomes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/chat_action.hpp"
#include "actions/payload.hpp"
#include "media/attachment_workers.hpp"

namespace chat::media {

inline constexpr const char* kLoadingAttachments = "Loading attachments…";
inline constexpr const char* kPickerCounterExhausted =
    "Attachment picker unavailable: request counter exhausted";
inline constexpr const char* kPickerCancelled = "Attachment picker cancelled";
inline constexpr const char* kPickerFailedPrefix = "Attachment picker failed: ";
inline constexpr const char* kPreparingAttachment = "Preparing attachment…";
inline constexpr const char* kImportCounterExhausted =
    "Attachment import unavailable: request counter exhausted";
inline constexpr const char* kImportDiscardedStale = "Attachment import discarded: stale result";
inline constexpr const char* kImportFailedPrefix = "Attachment import failed: ";
inline constexpr const char* kImportPermissionChanged =
    "Attachment import cancelled: permission changed";
inline constexpr const char* kAttachmentShared = "Attachment shared";

// The import the window waits for: where its message goes, who sends it, and its request.
struct PendingImport {
  std::string conversation;
  std::string author;
  std::uint64_t request = 0;
  bool operator==(const PendingImport&) const = default;
};

// A listing taken off the picker queue. Only the awaited request's result counts; any other is
// dropped without a word. The awaited one ends the wait: its entries fill the picker when it is
// still open (the status cleared); closed, the picker shows that it was cancelled; an error is
// shown as the picker's failure.
void take_picker_result(PickerResult result, std::optional<std::uint64_t>& pending_picker,
                        bool picker_open, std::vector<PickerEntry>& picker_entries,
                        std::optional<std::string>& status_line);

// An awaited import that succeeded.
struct ReadyImport {
  PendingImport pending;
  ImportedFile file;
};

// A result taken off the import queue. One for a request not awaited is dropped with the stale
// status (the awaited import waits on); the awaited one ends the wait, and an error is shown as
// the import's failure. A success is given back for the window to send, once it has asked for
// write permission again.
std::optional<ReadyImport> take_import_result(ImportedAttachment result,
                                              std::optional<PendingImport>& pending_import,
                                              std::optional<std::string>& status_line);

// A video never carries a size in pixels; an image is a file whose width and height are both
// known; anything else is a plain file.
actions::Attachment attachment_of(const ImportedFile& file);

// The message that shares the import: no text, no parent, no mentions, no reference.
actions::ChatAction::SendMessage attachment_message(const ReadyImport& ready,
                                                    std::string message_id, std::int64_t ts);

}  // namespace chat::media
