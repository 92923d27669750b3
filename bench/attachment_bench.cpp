// The attachment workers: listing a crowded attachment directory, and importing a file of the
// largest size allowed into a real blob store, read-back verification included. The import is
// set beside `sha256sum` and `cp` of the same file, which do the same hashing and copying.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <vdoc/blob_store.hpp>
#include <vdoc/fs_blob_store.hpp>

#include "media/attachment_import.hpp"
#include "media/attachment_listing.hpp"
#include "media/attachment_workers.hpp"

namespace {

namespace fs = std::filesystem;
using namespace chat::media;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "attachment-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 10,000 small files with names of mixed case, made once.
const fs::path& crowded_directory() {
  static const auto dir = [] {
    auto made = std::make_unique<TempDir>();
    for (int i = 0; i < 10'000; ++i) {
      write_file(made->path() / ((i % 2 ? "Report-" : "photo-") + std::to_string(i) + ".png"),
                 std::string(static_cast<std::size_t>(i % 97), 'x'));
    }
    return made;
  }();
  return dir->path();
}

// The worker's own work: what list_workspace_files sends.
void BM_ListTenThousandFiles(benchmark::State& state) {
  const fs::path& dir = crowded_directory();
  for (auto _ : state) {
    WorkspaceListing listing = list_workspace(dir);
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(BM_ListTenThousandFiles)->Unit(benchmark::kMillisecond);

// From the window's start of the worker to the result in its slot: thread start and hand-over.
void BM_ListTenThousandFilesOnWorker(benchmark::State& state) {
  const fs::path& dir = crowded_directory();
  auto [sender, receiver] = one_slot_queue<PickerResult>();
  std::uint64_t request = 0;
  for (auto _ : state) {
    start_listing_worker(sender, dir, request++);
    std::optional<PickerResult> result;
    while (!(result = receiver.try_recv())) std::this_thread::yield();
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ListTenThousandFilesOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

struct LargeFile {
  TempDir dir;
  fs::path path = dir.path() / "recording.bin";
  LargeFile() {
    std::string bytes(kMaxAttachmentBytes, '\0');
    std::mt19937_64 random(27);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(bytes.data() + i, &word, 8);
    }
    write_file(path, bytes);
  }
};

const LargeFile& large_file() {
  static const LargeFile file;
  return file;
}

// A first import each time: the blob is taken out of the store (untimed) before the next one.
void BM_ImportThirtyTwoMiB(benchmark::State& state) {
  const LargeFile& file = large_file();
  TempDir blobs;
  auto store = std::make_shared<vdoc::blobstore::FsBlobStore>(blobs.path(), kMaxAttachmentBytes,
                                                              268'435'456, 8'192, 16'384);
  vdoc::blobstore::set_store(store);
  for (auto _ : state) {
    ImportOutcome outcome = check_and_store_attachment(file.path.native());
    if (!std::holds_alternative<ImportedFile>(outcome)) {
      state.SkipWithError(std::get<std::string>(outcome).c_str());
      break;
    }
    state.PauseTiming();
    store->evict_unreferenced({});
    state.ResumeTiming();
  }
  vdoc::blobstore::set_store(nullptr);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMaxAttachmentBytes));
}
BENCHMARK(BM_ImportThirtyTwoMiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file hashed by sha256sum and copied by cp (which, unlike the store, does not flush
// the copy to disk).
void BM_Sha256sumAndCpOfTheSameFile(benchmark::State& state) {
  const LargeFile& file = large_file();
  TempDir target;
  const std::string command = "sha256sum '" + file.path.native() + "' >/dev/null && cp '" +
                              file.path.native() + "' '" + (target.path() / "copy").native() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sha256sum or cp failed");
      break;
    }
    state.PauseTiming();
    fs::remove(target.path() / "copy");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMaxAttachmentBytes));
}
BENCHMARK(BM_Sha256sumAndCpOfTheSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
