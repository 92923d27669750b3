/*
 * Tests the hand-off between attachment worker threads and the window. A one-slot queue carries
 * each result, and request numbers let the window accept only the result it is waiting for. The
 * result handlers are checked with tables: picker results update the entries and status, and
 * import results yield a `ReadyImport` that becomes an attachment and a send-message action. A
 * fixture installs a filesystem blob store in a temporary directory, so a full list-then-import
 * run on real threads stores the file's bytes and can read them back, and a later import of the
 * deleted file fails.
 */
#include "media/attachment_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>

#include <vdoc/blob_store.hpp>
#include <vdoc/fs_blob_store.hpp>

#include "attachment_test_support.hpp"
#include "media/attachment_results.hpp"
#include "temp_dir.hpp"

namespace chat::media {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using namespace std::chrono_literals;

// Polls as the window does, frame after frame, until a result is there (or ten seconds pass).
template <class T>
std::optional<T> wait_for(const SlotReceiver<T>& receiver) {
  // Uses the non-blocking `try_recv` in a loop: 10,000 polls of at least 1 ms each set the
  // ten-second limit.
  for (int i = 0; i < 10'000; ++i) {
    if (std::optional<T> value = receiver.try_recv()) return value;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

TEST(OneSlotQueue, SecondSendWaitsForTheSlotAndNothingIsLost) {
  auto [sender, receiver] = one_slot_queue<int>();
  // The first send fills the only slot, so the `try_send` after it fails without waiting.
  ASSERT_TRUE(sender.send(1));
  EXPECT_FALSE(sender.try_send(2));
  std::atomic<bool> second_sent{false};
  // The worker captures its own copy of the sender. Its blocking `send` can complete only after
  // the test takes 1 out of the slot.
  std::thread worker([&, sender = sender] { second_sent = sender.send(2); });
  // Gives the worker time to reach the blocked send, so the check below sees it still waiting.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(second_sent.load());  // still waiting for the slot
  EXPECT_EQ(receiver.try_recv(), 1);
  worker.join();
  EXPECT_TRUE(second_sent.load());
  EXPECT_EQ(receiver.try_recv(), 2);
  EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

// Dropping the receiver wakes a sender blocked on the full slot with false. The value left in the
// slot is destroyed with the queue, so only `waiting` still holds it, and every later send fails
// at once.
TEST(OneSlotQueue, SendsGiveUpOnceTheWindowIsGone) {
  auto [sender, receiver] = one_slot_queue<std::shared_ptr<int>>();
  auto waiting = std::make_shared<int>(1);
  ASSERT_TRUE(sender.send(waiting));
  std::atomic<bool> result{true};
  std::thread worker([&, sender = sender] { result = sender.send(std::make_shared<int>(2)); });
  std::this_thread::sleep_for(20ms);
  { auto gone = std::move(receiver); }  // the window is dropped while a worker waits
  worker.join();
  EXPECT_FALSE(result.load());
  EXPECT_EQ(waiting.use_count(), 1);  // the undelivered value went with the queue
  EXPECT_FALSE(sender.send(std::make_shared<int>(3)));
}

// Each call returns the counter and then adds one. At max - 1 it returns max - 1 and leaves max.
// At max it returns nothing and does not wrap to 0, so max itself is never handed out.
TEST(RequestNumbers, CountOnAndStopAtTheMaximum) {
  std::uint64_t counter = 0;
  EXPECT_EQ(take_request_number(counter), 0u);
  EXPECT_EQ(take_request_number(counter), 1u);
  EXPECT_EQ(counter, 2u);
  counter = std::numeric_limits<std::uint64_t>::max() - 1;
  EXPECT_EQ(take_request_number(counter), std::numeric_limits<std::uint64_t>::max() - 1);
  EXPECT_EQ(take_request_number(counter), std::nullopt);
  EXPECT_EQ(counter, std::numeric_limits<std::uint64_t>::max());
}

// A result is ignored, with pending and status left as "before", unless its number equals the
// awaited one. A match clears `pending`. Entries are loaded only while the picker is open;
// otherwise the status reports a cancel. An error string becomes a failure status. For example,
// pending 5 with result 4 keeps 5 and loads nothing.
TEST(PickerResults, OnlyTheAwaitedListingCounts) {
  const std::vector<PickerEntry> entries = {{"/w/a.txt", "a.txt", 3, false}};
  struct Row {
    const char* label;
    std::optional<std::uint64_t> pending;
    bool picker_open;
    PickerResult result;
    std::optional<std::uint64_t> pending_after;
    std::size_t entries_after;
    std::optional<std::string> status_after;
  };
  const std::vector<Row> rows = {
      {"nothing awaited", std::nullopt, true, {4, entries}, std::nullopt, 0, "before"},
      {"an older request", 5, true, {4, entries}, 5, 0, "before"},
      {"the awaited one", 5, true, {5, entries}, std::nullopt, 1, std::nullopt},
      {"the awaited one, picker closed",
       5,
       false,
       {5, entries},
       std::nullopt,
       0,
       "Attachment picker cancelled"},
      {"the awaited one failed",
       5,
       true,
       {5, std::string("workspace is unavailable")},
       std::nullopt,
       0,
       "Attachment picker failed: workspace is unavailable"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::optional<std::uint64_t> pending = row.pending;
    std::vector<PickerEntry> picker_entries;
    std::optional<std::string> status = "before";
    take_picker_result(row.result, pending, row.picker_open, picker_entries, status);
    EXPECT_EQ(pending, row.pending_after);
    EXPECT_EQ(picker_entries.size(), row.entries_after);
    EXPECT_EQ(status, row.status_after);
  }
}

TEST(ImportResults, StaleResultIsDroppedAndTheAwaitedImportWaitsOn) {
  // By the rows further down, the fields are name, blob, size, width, height and a video flag.
  const ImportedFile file{"a.txt", std::string(64, 'a'), 3, 0, 0, false};
  std::optional<PendingImport> pending = PendingImport{"c_general", "u_me", 7};
  std::optional<std::string> status = "Preparing attachment…";

  // Result 6 does not match the awaited 7: it yields nothing and only the status changes, and the
  // awaited import stays pending.
  EXPECT_EQ(take_import_result({6, file}, pending, status), std::nullopt);
  EXPECT_EQ(status, "Attachment import discarded: stale result");
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->request, 7u);

  // A match hands back the pending record with the file and clears `pending`, so any later result
  // counts as stale.
  const std::optional<ReadyImport> ready = take_import_result({7, file}, pending, status);
  ASSERT_TRUE(ready.has_value());
  EXPECT_EQ(ready->pending, (PendingImport{"c_general", "u_me", 7}));
  EXPECT_EQ(ready->file, file);
  EXPECT_EQ(pending, std::nullopt);

  // Nothing awaited any more: a late copy is stale too.
  EXPECT_EQ(take_import_result({7, file}, pending, status), std::nullopt);
  EXPECT_EQ(status, "Attachment import discarded: stale result");

  pending = PendingImport{"c_general", "u_me", 8};
  // A failed import for the awaited number still clears `pending`, with the error text in the
  // status.
  EXPECT_EQ(take_import_result({8, std::string("file is empty")}, pending, status), std::nullopt);
  EXPECT_EQ(status, "Attachment import failed: file is empty");
  EXPECT_EQ(pending, std::nullopt);
}

TEST(ImportResults, AttachmentKindFollowsTheImportedFile) {
  using actions::Attachment;
  const std::string blob(64, 'b');
  struct Row {
    ImportedFile file;
    Attachment expected;
  };
  // A video always gets a zero pixel size and keeps its byte count. An image needs both width and
  // height above zero; with either one zero it falls back to a plain file that has a byte size.
  const std::vector<Row> rows = {
      // A video never keeps a size in pixels, even when its bytes looked like an image.
      {{"clip.mp4", blob, 900, 640, 480, true}, {Attachment::Video{"clip.mp4", blob, 0, 0, 900}}},
      {{"shot.png", blob, 120, 37, 21, false}, {Attachment::Image{"shot.png", blob, 37, 21}}},
      {{"broken.png", blob, 120, 0, 0, false}, {Attachment::File{"broken.png", blob, 120}}},
      {{"odd.png", blob, 120, 37, 0, false}, {Attachment::File{"odd.png", blob, 120}}},
      {{"notes.txt", blob, 5, 0, 0, false}, {Attachment::File{"notes.txt", blob, 5}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.name);
    EXPECT_EQ(attachment_of(row.file), row.expected);
  }

  // The channel and author come from the pending import, the id and time from the caller, and the
  // attachment from `attachment_of`.
  const actions::ChatAction::SendMessage message = attachment_message(
      {{"c_general", "u_me", 3}, rows[1].file}, "m_0123456789abcdef0123456789abcdef", 1782477600);
  actions::ChatAction::SendMessage expected;
  expected.channel = "c_general";
  expected.id = "m_0123456789abcdef0123456789abcdef";
  expected.author = "u_me";
  expected.ts = 1782477600;
  expected.attachment = rows[1].expected;
  EXPECT_EQ(message, expected);
}

class AttachmentWorkers : public ::testing::Test {
 protected:
  // The store is set globally, so it must be in place before any import worker writes a blob.
  // `TearDown` clears it so no later test finds this store.
  void SetUp() override {
    vdoc::blobstore::set_store(std::make_shared<vdoc::blobstore::FsBlobStore>(
        blobs_.path(), kMaxAttachmentBytes, 4 * kMaxAttachmentBytes, 64, 1024));
  }
  void TearDown() override { vdoc::blobstore::set_store(nullptr); }

  // Each test gets its own workspace and blob directories, made before `SetUp` runs.
  vesk_ui::testing::TempDir workspace_;
  vesk_ui::testing::TempDir blobs_;
};

// The whole road on threads: list, pick, import; then the picked file is deleted and picked again.
TEST_F(AttachmentWorkers, ListThenImportOnTheirOwnThreads) {
  write_file(workspace_.path() / "notes.txt", "hello");
  auto [picker_sender, picker_results] = one_slot_queue<PickerResult>();
  auto [import_sender, import_results] = one_slot_queue<ImportedAttachment>();

  // The worker sends its result tagged with the request number it was given, 41 here, which is
  // what lets the window match it.
  start_listing_worker(picker_sender, workspace_.path(), 41);
  const std::optional<PickerResult> listing = wait_for(picker_results);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->request, 41u);
  const auto& entries = std::get<std::vector<PickerEntry>>(listing->listing);
  ASSERT_EQ(entries.size(), 1u);

  std::optional<PendingImport> pending = PendingImport{"c_general", "u_me", 9};
  std::optional<std::string> status;
  // Request 9 matches the pending import, so `take_import_result` accepts it, and the blob it
  // names must hold the file's exact bytes.
  start_import_worker(import_sender, entries[0].path, 9);
  std::optional<ImportedAttachment> imported = wait_for(import_results);
  ASSERT_TRUE(imported.has_value());
  const std::optional<ReadyImport> ready = take_import_result(*imported, pending, status);
  // If there is no result, the status explains why.
  ASSERT_TRUE(ready.has_value()) << status.value_or("");
  EXPECT_EQ(ready->file.name, "notes.txt");
  EXPECT_EQ(vdoc::blobstore::get(ready->file.blob),
            (vdoc::blobstore::Bytes{'h', 'e', 'l', 'l', 'o'}));

  fs::remove(workspace_.path() / "notes.txt");
  pending = PendingImport{"c_general", "u_me", 10};
  // The same path, now gone, yields an error result for request 10, so nothing is ready and the
  // status reports the failure.
  start_import_worker(import_sender, entries[0].path, 10);
  imported = wait_for(import_results);
  ASSERT_TRUE(imported.has_value());
  EXPECT_EQ(take_import_result(*imported, pending, status), std::nullopt);
  EXPECT_EQ(status, "Attachment import failed: file is unavailable");
}

}  // namespace
}  // namespace chat::media
