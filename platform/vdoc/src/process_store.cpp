/*
 * Keeps one process-wide BlobStore behind a mutex. set_store installs or replaces it, and
 * current_store hands out a shared_ptr copy of it. put, get and state forward to that copy, and
 * answer with a NoStore error, no bytes or Unavailable when no store is installed.
 */
#include <mutex>

#include "vdoc/blob_store.hpp"

namespace vdoc::blobstore {
namespace {

// The one process-wide store: installed once at start, read from any thread.
struct ProcessStore {
  std::mutex mutex;
  std::shared_ptr<BlobStore> store;
};

ProcessStore& process_store() {
  static ProcessStore instance;
  return instance;
}

}  // namespace

void set_store(std::shared_ptr<BlobStore> store) {
  ProcessStore& process = process_store();
  std::lock_guard lock(process.mutex);
  process.store = std::move(store);
}

std::shared_ptr<BlobStore> current_store() {
  ProcessStore& process = process_store();
  std::lock_guard lock(process.mutex);
  return process.store;
}

Result<BlobId> put(std::span<const std::uint8_t> bytes) {
  // Holding its own shared_ptr keeps the store alive for the whole call, even if set_store
  // replaces it meanwhile.
  const std::shared_ptr<BlobStore> store = current_store();
  if (!store) return Error{ErrorKind::NoStore, "no blob store installed"};
  return store->put(bytes);
}

std::optional<Bytes> get(std::string_view id) {
  const std::shared_ptr<BlobStore> store = current_store();
  if (!store) return std::nullopt;
  return store->get(id);
}

BlobState BlobStore::state(std::string_view id) {
  return has(id) ? BlobState::Available : BlobState::Unavailable;
}

BlobState state(std::string_view id) {
  const std::shared_ptr<BlobStore> store = current_store();
  // An id that fails is_blob_id is Unavailable without the store being asked.
  if (!store || !is_blob_id(id)) return BlobState::Unavailable;
  return store->state(id);
}

}  // namespace vdoc::blobstore
