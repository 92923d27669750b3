// Sharing a file from a real attachment directory through the window: the picker's listing and
// the import run on their worker threads, and their results reach the window in sync.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include <vdoc/blob_store.hpp>
#include <vdoc/fs_blob_store.hpp>

#include "app/input/activate_target.hpp"
#include "app/input/attachment_commands.hpp"
#include "composer_test_support.hpp"
#include "media/attachment_import.hpp"
#include "media/demo_pictures.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace chat::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode, so the file holds the string's bytes exactly.
void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string png_of_size(int width, int height) {
  // A uniform RGBA buffer: 4 bytes per pixel, every byte the same.
  const std::vector<std::uint8_t> rgba(std::size_t(width * height * 4), 0x80);
  const std::optional<std::vector<std::uint8_t>> png = media::encode_png(rgba, width, height);
  EXPECT_TRUE(png.has_value());
  // If encoding fails, the EXPECT above has already marked the test failed, and an empty string is
  // returned.
  return png ? std::string(png->begin(), png->end()) : std::string();
}

class AttachmentFlow : public testing::ComposerFixture, public ::testing::Test {
 protected:
  // Base classes are built first, so app and doc exist here. attach_dir_ reads workspace_, which
  // is declared before it and so is already built.
  AttachmentFlow() : attach_dir_("VESK_CHAT_ATTACH_DIR", workspace_.path().string()) {
    // The blob store is process-wide; each test installs one rooted in its own blobs_ directory.
    vdoc::blobstore::set_store(std::make_shared<vdoc::blobstore::FsBlobStore>(
        blobs_.path(), media::kMaxAttachmentBytes, 4 * media::kMaxAttachmentBytes, 64, 1024));
  }
  // Cleared in the destructor body, which runs before blobs_ is removed, so no later test sees a
  // store whose directory is gone.
  ~AttachmentFlow() override { vdoc::blobstore::set_store(nullptr); }

  void activate(const HitTarget& target) { activate_target(*app, target, doc); }
  // Frames until `done` holds; bounded, so a lost result fails the test instead of hanging it.
  bool sync_until(const std::function<bool()>& done) {
    // A 20 s ceiling with 2 ms sleeps. done is checked before each frame, so a condition that
    // already holds returns at once without a sync.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(2ms);
      sync(*app, doc);
    }
    return true;
  }
  // Opens the picker and waits for its listing.
  void list() {
    // Opening the picker starts a listing, and pending_picker clears once a sync delivers its
    // result.
    activate(hit::Attach{});
    ASSERT_TRUE(sync_until([&] { return !app->pending_picker; }));
  }
  // The pointer points into picker_entries and is valid only until the listing is replaced.
  const media::PickerEntry* entry(std::string_view name) const {
    for (const media::PickerEntry& e : app->picker_entries) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }
  void pick_and_wait(const media::PickerEntry& picked) {
    activate(hit::AttachPick{picked.path});
    // Checked before waiting: if the pick had started no import, the wait below would pass at once
    // and prove nothing.
    ASSERT_TRUE(app->pending_import.has_value());
    ASSERT_TRUE(sync_until([&] { return !app->pending_import; }));
  }
  // Moves messages out of the freshly loaded list, keeping only those with an attachment.
  std::vector<doc::ChatMessage> attachment_messages() const {
    std::vector<doc::ChatMessage> out;
    for (doc::ChatMessage& m : messages()) {
      if (m.attachment) out.push_back(std::move(m));
    }
    return out;
  }

  vesk_ui::testing::TempDir workspace_;
  vesk_ui::testing::TempDir blobs_;
  // Declared after workspace_ so the constructor can read its path. It is destroyed first, so the
  // variable is restored before the directory is removed.
  vesk_ui::testing::ScopedEnv attach_dir_;
};

TEST_F(AttachmentFlow, APickedPictureIsSharedAsAnImageInTheOpenConversation) {
  const std::string png = png_of_size(37, 21);
  write_file(workspace_.path() / "photo.png", png);
  write_file(workspace_.path() / "Notes.txt", "minutes");
  app->scroll_offset = 300;

  activate(hit::Attach{});
  EXPECT_TRUE(app->picker_open);
  // The first listing request takes id 0, and a status shows while it runs.
  EXPECT_EQ(app->pending_picker, 0u);
  EXPECT_EQ(app->status_line, "Loading attachments…");
  // A second Attach while the listing is awaited starts nothing, so the counter stays at 1.
  activate(hit::Attach{});  // still waiting: no second listing
  EXPECT_EQ(app->picker_counter, 1u);
  ASSERT_TRUE(sync_until([&] { return !app->pending_picker; }));
  ASSERT_EQ(app->picker_entries.size(), 2u);
  EXPECT_EQ(app->picker_entries[0].name, "Notes.txt");
  EXPECT_EQ(app->picker_entries[1].name, "photo.png");
  EXPECT_FALSE(app->status_line.has_value());

  // picker_entries[1] is photo.png, per the order checked just above.
  activate(hit::AttachPick{app->picker_entries[1].path});
  EXPECT_EQ(app->status_line, "Preparing attachment…");
  EXPECT_EQ(app->pending_import, (media::PendingImport{conversation, "u_local", 0}));
  // A pick while an import runs is ignored: the counter stays at 1 and the status is unchanged.
  activate(hit::AttachPick{app->picker_entries[0].path});  // one import at a time
  EXPECT_EQ(app->import_counter, 1u);
  EXPECT_EQ(app->status_line, "Preparing attachment…");
  ASSERT_TRUE(sync_until([&] { return !app->pending_import; }));

  EXPECT_EQ(app->status_line, "Attachment shared");
  // Sharing moves the view from the offset of 300 set above back to 0.
  EXPECT_EQ(app->scroll_offset, 0);
  const std::vector<doc::ChatMessage> shared = attachment_messages();
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0].author, "u_local");
  EXPECT_EQ(shared[0].text, "");
  EXPECT_FALSE(shared[0].parent.has_value());
  const auto* image = std::get_if<doc::Attachment::Image>(&shared[0].attachment->value);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name, "photo.png");
  // 37 by 21 comes from the PNG itself, as written by png_of_size.
  EXPECT_EQ(image->w, 37u);
  EXPECT_EQ(image->h, 21u);
  const std::optional<vdoc::blobstore::Bytes> stored = vdoc::blobstore::get(image->blob);
  ASSERT_TRUE(stored.has_value());
  // The stored blob holds the file's exact bytes.
  EXPECT_EQ(std::string(stored->begin(), stored->end()), png);
}

TEST_F(AttachmentFlow, AFileDeletedAfterTheListingFailsWithItsTextAndSendsNothing) {
  write_file(workspace_.path() / "gone.txt", "soon gone");
  list();
  const media::PickerEntry* gone = entry("gone.txt");
  ASSERT_NE(gone, nullptr);
  // Removed between the listing and the pick, so the import finds nothing at the path.
  fs::remove(workspace_.path() / "gone.txt");
  pick_and_wait(*gone);
  EXPECT_EQ(app->status_line, "Attachment import failed: file is unavailable");
  EXPECT_TRUE(attachment_messages().empty());
  EXPECT_TRUE(app->picker_open);  // the picker stays for another choice
}

TEST_F(AttachmentFlow, ANameThatIsNotUtf8IsShownLossilyAndImportedFromItsRealPath) {
  const std::string raw = "caf\xE9 menu.txt";
  write_file(workspace_.path() / raw, "soup");
  list();
  // The shown name has the byte that is not UTF-8 replaced, while path keeps the raw bytes, so the
  // import still opens the real file.
  const media::PickerEntry* cafe = entry("caf\xEF\xBF\xBD menu.txt");
  ASSERT_NE(cafe, nullptr);
  EXPECT_EQ(cafe->path, (workspace_.path() / raw).string());
  pick_and_wait(*cafe);
  EXPECT_EQ(app->status_line, "Attachment shared");
  const std::vector<doc::ChatMessage> shared = attachment_messages();
  ASSERT_EQ(shared.size(), 1u);
  const auto* file = std::get_if<doc::Attachment::File>(&shared[0].attachment->value);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->name, "caf\xEF\xBF\xBD menu.txt");
  // 4 is the length of "soup", the file's contents.
  EXPECT_EQ(file->size, 4u);
}

TEST_F(AttachmentFlow, TenThousandFilesAreListedOffTheWindowAndSixtyShown) {
  for (int i = 0; i < 10'000; ++i) {
    std::ofstream(workspace_.path() / ("file-" + std::to_string(i) + ".txt")) << i;
  }
  activate(hit::Attach{});
  // The activation only started the listing; the picker waits for it without blocking.
  EXPECT_TRUE(app->pending_picker.has_value());
  EXPECT_TRUE(app->picker_entries.empty());
  ASSERT_TRUE(sync_until([&] { return !app->pending_picker; }));
  // All 10,000 files are listed off the window, but only 60 entries are kept.
  EXPECT_EQ(app->picker_entries.size(), 60u);
  EXPECT_FALSE(app->status_line.has_value());
}

TEST_F(AttachmentFlow, ListingsThatCannotBeUsedSayWhy) {
  {
    // Points the attachment directory at a path that does not exist, for this block only; the
    // fixture's value returns at its end.
    vesk_ui::testing::ScopedEnv missing("VESK_CHAT_ATTACH_DIR", workspace_.file("no-such-dir"));
    list();
    EXPECT_EQ(app->status_line, "Attachment picker failed: workspace is unavailable");
    EXPECT_TRUE(app->picker_entries.empty());
  }
  // Closed before its listing came: the listing is dropped.
  activate(hit::Attach{});
  // Dismissed before the listing arrives. The later sync drops the result and reports the
  // cancellation instead of filling the list.
  activate(hit::Dismiss{});
  ASSERT_FALSE(app->picker_open);
  ASSERT_TRUE(sync_until([&] { return !app->pending_picker; }));
  EXPECT_EQ(app->status_line, "Attachment picker cancelled");
  EXPECT_TRUE(app->picker_entries.empty());
}

TEST_F(AttachmentFlow, AStaleImportResultIsDroppedAndTheAwaitedOneStillCounts) {
  // The window awaits request 7. A result tagged 6 goes straight into the channel, as if an older
  // worker had finished late.
  app->pending_import = media::PendingImport{conversation, "u_local", 7};
  ASSERT_TRUE(app->import_sender.try_send(
      {6, media::ImportedFile{"old.txt", std::string(64, 'a'), 3, 0, 0, false}}));
  sync(*app, doc);
  EXPECT_EQ(app->status_line, "Attachment import discarded: stale result");
  // The pending request is still 7, so the awaited result still counts when it comes.
  EXPECT_EQ(app->pending_import->request, 7u);
  EXPECT_TRUE(attachment_messages().empty());
}

TEST_F(AttachmentFlow, WriteAccessWithdrawnDuringTheImportSendsNothing) {
  write_file(workspace_.path() / "plan.txt", "the plan");
  list();
  activate(hit::AttachPick{app->picker_entries.at(0).path});
  // Write access is lowered to View after the import started but before any sync delivers its
  // result.
  app->permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::View);
  ASSERT_TRUE(sync_until([&] { return !app->pending_import; }));
  EXPECT_EQ(app->status_line, "Attachment import cancelled: permission changed");
  EXPECT_TRUE(attachment_messages().empty());
  // Nor may a reader open the picker or start another import.
  app->picker_open = false;
  // The picker is still open from list(), so it was closed just above to see whether Attach would
  // reopen it.
  activate(hit::Attach{});
  EXPECT_FALSE(app->picker_open);
  EXPECT_FALSE(start_attachment_import(*app, conversation, app->picker_entries.at(0).path));
}

TEST_F(AttachmentFlow, UsedUpRequestCountersStartNothing) {
  // A counter at its maximum cannot give a next id, so the request is refused with a status
  // instead of started.
  app->picker_counter = std::numeric_limits<std::uint64_t>::max();
  activate(hit::Attach{});
  EXPECT_EQ(app->status_line, "Attachment picker unavailable: request counter exhausted");
  EXPECT_FALSE(app->picker_open);
  EXPECT_FALSE(app->pending_picker.has_value());

  app->import_counter = std::numeric_limits<std::uint64_t>::max();
  activate(hit::AttachPick{workspace_.file("any.txt")});
  EXPECT_EQ(app->status_line, "Attachment import unavailable: request counter exhausted");
  EXPECT_FALSE(app->pending_import.has_value());
}

}  // namespace
}  // namespace chat::app
