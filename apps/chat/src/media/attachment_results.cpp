/*
 * Applies the workers' results to the window's state, matching each against the request number the
 * window waits for. A matched picker result or import result clears that wait, then updates the
 * entries or the status line, and a successful import becomes a send-message action through
 * attachment_of.
 */
#include "media/attachment_results.hpp"

#include <utility>
#include <variant>

namespace chat::media {

void take_picker_result(PickerResult result, std::optional<std::uint64_t>& pending_picker,
                        bool picker_open, std::vector<PickerEntry>& picker_entries,
                        std::optional<std::string>& status_line) {
  if (!pending_picker || *pending_picker != result.request) return;
  // The wait ends before the open check, so a later result for the same request is dropped too.
  pending_picker.reset();
  if (!picker_open) {
    status_line = kPickerCancelled;
    return;
  }
  if (auto* entries = std::get_if<std::vector<PickerEntry>>(&result.listing)) {
    picker_entries = std::move(*entries);
    status_line.reset();
  } else {
    status_line = kPickerFailedPrefix + std::get<std::string>(result.listing);
  }
}

std::optional<ReadyImport> take_import_result(ImportedAttachment result,
                                              std::optional<PendingImport>& pending_import,
                                              std::optional<std::string>& status_line) {
  if (!pending_import || pending_import->request != result.request) {
    // The pending import is kept, so the awaited result can still arrive.
    status_line = kImportDiscardedStale;
    return std::nullopt;
  }
  PendingImport pending = std::move(*pending_import);
  pending_import.reset();
  if (auto* error = std::get_if<std::string>(&result.outcome)) {
    status_line = kImportFailedPrefix + *error;
    return std::nullopt;
  }
  return ReadyImport{std::move(pending), std::get<ImportedFile>(std::move(result.outcome))};
}

actions::Attachment attachment_of(const ImportedFile& file) {
  if (file.is_video) {
    // A video is never sized; its width and height are always 0.
    return {actions::Attachment::Video{file.name, file.blob, 0, 0, file.size}};
  }
  // Both dimensions must be nonzero, so a 0 x 0 result from the store becomes a plain file.
  if (file.width != 0 && file.height != 0) {
    return {actions::Attachment::Image{file.name, file.blob, file.width, file.height}};
  }
  return {actions::Attachment::File{file.name, file.blob, file.size}};
}

actions::ChatAction::SendMessage attachment_message(const ReadyImport& ready,
                                                    std::string message_id, std::int64_t ts) {
  actions::ChatAction::SendMessage message;
  message.channel = ready.pending.conversation;
  message.id = std::move(message_id);
  message.author = ready.pending.author;
  message.ts = ts;
  message.attachment = attachment_of(ready.file);
  return message;
}

}  // namespace chat::media
