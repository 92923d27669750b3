#pragma once
// The two attachment workers: a listing of the attachment directory and the import of one file.
// Each runs on a short-lived thread of its own that sends exactly one result, tagged with the
// request number the window started it under, and ends.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "media/attachment_import.hpp"
#include "media/attachment_listing.hpp"
#include "media/one_slot_queue.hpp"

namespace chat::media {

struct PickerResult {
  std::uint64_t request = 0;
  WorkspaceListing listing;  // the entries, or an error text
};

struct ImportedAttachment {
  std::uint64_t request = 0;
  ImportOutcome outcome;  // the stored file, or an error text
};

using PickerSender = SlotSender<PickerResult>;
using PickerReceiver = SlotReceiver<PickerResult>;
using ImportSender = SlotSender<ImportedAttachment>;
using ImportReceiver = SlotReceiver<ImportedAttachment>;

// Given to a worker that could not be started, as its result.
inline constexpr const char* kWorkerUnavailable = "worker thread could not be started";

// The next request number from `counter` (which then counts on); none once the counter is at its
// maximum, which no request ever takes.
std::optional<std::uint64_t> take_request_number(std::uint64_t& counter);

// The jobs, run on the calling thread: each sends its one result (dropped when the receiving end
// is gone), waiting while an earlier result still fills the slot.
void list_workspace_files(const PickerSender& sender, const std::filesystem::path& directory,
                          std::uint64_t request);
void import_attachment_file(const ImportSender& sender, const std::string& path,
                            std::uint64_t request);

// Start a job on a detached thread of its own and return at once. Should no thread be had, the
// result kWorkerUnavailable is put in the slot straight away instead, so the request never
// stays awaited.
void start_listing_worker(PickerSender sender, std::filesystem::path directory,
                          std::uint64_t request);
void start_import_worker(ImportSender sender, std::string path, std::uint64_t request);

}  // namespace chat::media
