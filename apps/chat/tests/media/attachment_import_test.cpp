/*
 * Tests check_and_store_attachment, which checks a file path and puts its bytes into the
 * process-wide blob store, returning either an error text or an ImportedFile. The fixture makes an
 * FsBlobStore in SetUp, installs it with blobstore::set_store, and removes it in TearDown.
 * Table-driven tests cover refused files, successful imports, and stores that refuse or alter
 * bytes. A refused import must leave the store with no blobs.
 */
#include "media/attachment_import.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vdoc/blob_store.hpp>
#include <vdoc/fs_blob_store.hpp>

#include "attachment_test_support.hpp"
#include "media/attachment_listing.hpp"
#include "media/demo_pictures.hpp"
#include "temp_dir.hpp"

namespace chat::media {
namespace {

namespace fs = std::filesystem;
namespace blobstore = vdoc::blobstore;
using testing::as_unprivileged_user;
using testing::open_to_everyone;
using testing::write_file;
using testing::write_sized_file;

// Reads the whole file as raw bytes, to compare with what the store returns.
std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// RGBA uses four bytes per pixel, all set to 0x80; 37×21 gives 3108 bytes. If encoding fails, a
// non-fatal failure is recorded and an empty vector returned.
std::vector<std::uint8_t> png_of_size(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 0x80);
  std::optional<std::vector<std::uint8_t>> png = encode_png(rgba, width, height);
  EXPECT_TRUE(png.has_value());
  return png.value_or(std::vector<std::uint8_t>{});
}

// A success becomes "(imported)", so each table row compares one string and an unexpected import
// shows up in the failure text.
std::string error_of(const ImportOutcome& outcome) {
  const auto* error = std::get_if<std::string>(&outcome);
  return error ? *error : "(imported)";
}

class AttachmentImport : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(files_.path().empty());
    // The file directory is opened to everyone so the row run as an unprivileged user can reach
    // its files.
    open_to_everyone(files_.path());
    store_ = std::make_shared<blobstore::FsBlobStore>(blobs_.path() / "blobs", kMaxAttachmentBytes,
                                                      8 * kMaxAttachmentBytes, 64, 1024);
    blobstore::set_store(store_);
  }
  // Uninstalls the store so no later test reaches the store in this fixture's removed temporary
  // directory.
  void TearDown() override { blobstore::set_store(nullptr); }

  fs::path file(const std::string& name) const { return files_.path() / name; }

  vesk_ui::testing::TempDir files_;
  vesk_ui::testing::TempDir blobs_;
  std::shared_ptr<blobstore::FsBlobStore> store_;
};

// Every check on a real file: the text it ends with, and that nothing reached the store.
TEST_F(AttachmentImport, ChecksRefuseWithTheirTexts) {
  struct Row {
    const char* label;
    // Builds the case on disk and returns the path to import.
    std::function<std::string(const AttachmentImport&)> make;  // gives the path to import
    std::string error;
    // Runs the import as an unprivileged user, so a mode-0 file is really unreadable to it.
    bool unprivileged = false;
  };
  const std::vector<Row> rows = {
      {"missing", [](const auto& t) { return t.file("absent.txt").native(); },
       "file is unavailable"},
      {"deleted between listing and import",
       [](const auto& t) {
         write_file(t.file("gone.txt"), "soon gone");
         // The path comes from a listing taken before the file is removed.
         const std::vector<PickerEntry> listed = list_files_sorted(t.files_.path());
         fs::remove(t.file("gone.txt"));
         return listed.empty() ? std::string() : listed.front().path;
       },
       "file is unavailable"},
      {"a directory",
       [](const auto& t) {
         fs::create_directory(t.file("folder"));
         return t.file("folder").native();
       },
       "file is not shareable or exceeds 32 MiB"},
      {"a named pipe",
       [](const auto& t) {
         ::mkfifo(t.file("pipe").c_str(), 0644);
         return t.file("pipe").native();
       },
       "file is not shareable or exceeds 32 MiB"},
      {"32 MiB and one byte",
       [](const auto& t) {
         write_sized_file(t.file("big.bin"), kMaxAttachmentBytes + 1);
         return t.file("big.bin").native();
       },
       "file is not shareable or exceeds 32 MiB"},
      {"empty",
       [](const auto& t) {
         write_file(t.file("empty.txt"), "");
         return t.file("empty.txt").native();
       },
       "file is empty"},
      {"unreadable by its mode",
       [](const auto& t) {
         write_file(t.file("secret.txt"), "secret");
         ::chmod(t.file("secret.txt").c_str(), 0);
         return t.file("secret.txt").native();
       },
       "could not read file", true},
      // Looks like an empty regular file, but every read fails, whoever reads it.
      {"a file whose reads fail", [](const auto&) { return std::string("/proc/self/mem"); },
       "could not read file"},
      // Looks like an empty regular file, yet a read gives 8 bytes for each page of the address
      // space: a file that grows past the limit while it is read.
      {"grows while read", [](const auto&) { return std::string("/proc/self/pagemap"); },
       "file exceeds 32 MiB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string path = row.make(*this);
    ASSERT_FALSE(path.empty());
    // A /proc file missing on this kernel skips its row rather than failing it.
    if (path.starts_with("/proc/") && !fs::exists(path)) {
      std::printf("row skipped: %s: this kernel offers no %s\n", row.label, path.c_str());
      continue;
    }
    if (row.unprivileged) {
      const std::optional<std::string> seen =
          as_unprivileged_user([&] { return error_of(check_and_store_attachment(path)); });
      ASSERT_TRUE(seen.has_value()) << "could not import as an unprivileged user";
      EXPECT_EQ(*seen, row.error);
    } else {
      EXPECT_EQ(error_of(check_and_store_attachment(path)), row.error);
    }
    // Every refusal leaves the store with no blobs.
    EXPECT_EQ(store_->blob_count(), 0u);
  }
}

// What a successful import gives, and that the store holds the file's very bytes under that id.
TEST_F(AttachmentImport, StoresAndDescribesTheFile) {
  const std::vector<std::uint8_t> png = png_of_size(37, 21);
  write_file(file("picture.PNG"), png);
  // Exactly kMaxAttachmentBytes is accepted, while one byte more is refused in the previous test.
  write_sized_file(file("exactly-32MiB.bin"), kMaxAttachmentBytes);
  write_file(file("clip\xff.webm"), "not really a video");
  write_file(file("notes.txt"), "hello");
  // A symlink is followed for size and content (5 bytes of notes.txt) but reported under the
  // link's own name.
  fs::create_symlink("notes.txt", file("link-to-notes"));

  struct Row {
    std::string name_on_disk;
    ImportedFile expected;  // its blob is checked against the store instead
  };
  const std::vector<Row> rows = {
      {"picture.PNG", {"picture.PNG", "", png.size(), 37, 21, false}},
      {"exactly-32MiB.bin", {"exactly-32MiB.bin", "", kMaxAttachmentBytes, 0, 0, false}},
      {"clip\xff.webm", {"clip\xef\xbf\xbd.webm", "", 18, 0, 0, true}},
      {"notes.txt", {"notes.txt", "", 5, 0, 0, false}},
      {"link-to-notes", {"link-to-notes", "", 5, 0, 0, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected.name);
    const ImportOutcome outcome = check_and_store_attachment(file(row.name_on_disk).native());
    ASSERT_TRUE(std::holds_alternative<ImportedFile>(outcome)) << error_of(outcome);
    ImportedFile got = std::get<ImportedFile>(outcome);
    EXPECT_TRUE(blobstore::is_blob_id(got.blob)) << got.blob;
    EXPECT_EQ(blobstore::get(got.blob), read_all(file(row.name_on_disk)));
    // The blob id is checked above, so it is cleared before comparing the rest of the result.
    got.blob.clear();
    EXPECT_EQ(got, row.expected);
  }
}

// A store that keeps something other than what it was given, or loses it at once.
class UnfaithfulStore final : public blobstore::BlobStore {
 public:
  enum class Fault { ChangesBytes, LosesBytes };
  explicit UnfaithfulStore(Fault fault) : fault_(fault) {}

  std::optional<blobstore::Bytes> get(std::string_view id) override {
    if (fault_ == Fault::LosesBytes || id != kId) return std::nullopt;
    blobstore::Bytes changed = kept_;
    changed.back() ^= 1;
    return changed;
  }
  blobstore::Result<blobstore::BlobId> put(std::span<const std::uint8_t> bytes) override {
    kept_.assign(bytes.begin(), bytes.end());
    return blobstore::BlobId(kId);
  }
  blobstore::Result<blobstore::BlobId> put_checked(std::string_view,
                                                   std::span<const std::uint8_t> bytes) override {
    return put(bytes);
  }
  blobstore::Result<std::uint64_t> evict_unreferenced(std::span<const blobstore::BlobId>) override {
    return std::uint64_t{0};
  }
  bool has(std::string_view id) override { return id == kId; }

 private:
  static constexpr std::string_view kId =
      "00000000000000000000000000000000000000000000000000000000000000ff";
  Fault fault_;
  blobstore::Bytes kept_;
};

// Each row installs its own store, and the import must fail with the expected text. The import
// puts the bytes and then reads them back, so a store that alters or loses them fails
// verification.
TEST_F(AttachmentImport, StoreThatRefusesOrBetraysTheBytes) {
  write_file(file("report.pdf"), "%PDF-1.7 a report of some length");
  const std::string path = file("report.pdf").native();
  struct Row {
    const char* label;
    std::shared_ptr<blobstore::BlobStore> store;
    std::string error;
  };
  vesk_ui::testing::TempDir small_root;
  const std::vector<Row> rows = {
      {"no store installed", nullptr, "shared content store refused the attachment"},
      {"a blob over the store's limit",
       std::make_shared<blobstore::FsBlobStore>(small_root.path(), 8, 1024, 8, 64),
       "shared content store refused the attachment"},
      {"a store full to its blob count",
       std::make_shared<blobstore::FsBlobStore>(small_root.path(), 1024, 1024, 0, 64),
       "shared content store refused the attachment"},
      {"read back with other bytes",
       std::make_shared<UnfaithfulStore>(UnfaithfulStore::Fault::ChangesBytes),
       "shared byte verification failed"},
      {"read back finds nothing",
       std::make_shared<UnfaithfulStore>(UnfaithfulStore::Fault::LosesBytes),
       "shared byte verification failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    blobstore::set_store(row.store);
    EXPECT_EQ(error_of(check_and_store_attachment(path)), row.error);
  }
  // The refusing FsBlobStores rooted here left no files behind.
  EXPECT_TRUE(fs::is_empty(small_root.path()) || !fs::exists(small_root.path()));
}

}  // namespace
}  // namespace chat::media
