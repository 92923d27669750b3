/*
 * Starts the listing and import jobs on detached threads, each sending exactly one numbered result
 * through its slot sender. When a thread cannot be started, the same slot gets the
 * worker-unavailable error for that request, so the window's wait still ends.
 */
#include "media/attachment_workers.hpp"

#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace chat::media {
namespace {

template <class Result, class Job>
void start_detached(const SlotSender<Result>& sender, std::uint64_t request, Job job) {
  try {
    // The lambda owns copies of the sender and of the path or directory, because the detached
    // thread outlives this call.
    std::thread(std::move(job)).detach();
  } catch (const std::system_error&) {
    // Never waits: the window starts a request only once it has taken the previous result, so
    // the slot is free.
    sender.try_send(Result{request, std::string(kWorkerUnavailable)});
  }
}

}  // namespace

std::optional<std::uint64_t> take_request_number(std::uint64_t& counter) {
  // The maximum is refused, so the counter never wraps around to reuse a number; counter 5 returns
  // 5 and leaves 6.
  if (counter == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return counter++;
}

void list_workspace_files(const PickerSender& sender, const std::filesystem::path& directory,
                          std::uint64_t request) {
  sender.send(PickerResult{request, list_workspace(directory)});
}

void import_attachment_file(const ImportSender& sender, const std::string& path,
                            std::uint64_t request) {
  sender.send(ImportedAttachment{request, check_and_store_attachment(path)});
}

void start_listing_worker(PickerSender sender, std::filesystem::path directory,
                          std::uint64_t request) {
  start_detached(sender, request, [sender, directory = std::move(directory), request] {
    list_workspace_files(sender, directory, request);
  });
}

void start_import_worker(ImportSender sender, std::string path, std::uint64_t request) {
  start_detached(sender, request, [sender, path = std::move(path), request] {
    import_attachment_file(sender, path, request);
  });
}

}  // namespace chat::media
