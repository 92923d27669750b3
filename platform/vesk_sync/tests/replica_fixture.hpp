#pragma once
// Copies of a document replicating over real loopback endpoints in one process, each with its
// own directory, peers file and blob store; the test thread plays every copy's main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "memory_pipe.hpp"
#include "temp_dir.hpp"
#include "vdoc/fs_blob_store.hpp"
#include "vesk_sync/replicator.hpp"

namespace vesk_sync::testing {

using namespace std::chrono_literals;

inline ReplicationOptions loopback_options(std::shared_ptr<spdlog::logger> log,
                                           std::shared_ptr<vdoc::blobstore::BlobStore> blobs) {
  ReplicationOptions options;
  options.network.endpoint.bind_addr = p2p::TransportAddr(asio::ip::make_address("127.0.0.1"), 0);
  options.network.endpoint.idle_timeout = 3000ms;
  options.network.endpoint.handshake_timeout = 2000ms;
  options.network.min_backoff = 50ms;
  options.network.max_backoff = 400ms;
  options.network.tick = 20ms;
  options.blobs.first_peer_grace = 3000ms;
  options.log = std::move(log);
  options.blob_store = std::move(blobs);
  return options;
}

// One copy: a directory holding its document's files and its blobs.
struct Copy {
  explicit Copy(crdt::Document doc = crdt::Document()) : store(std::move(doc)) {
    blobs = std::make_shared<vdoc::blobstore::FsBlobStore>(dir.path() / "blobs", 1u << 20, 8u << 20,
                                                           64, 256);
  }
  std::filesystem::path document() const { return dir.path() / "workspace.automerge"; }

  void start(std::shared_ptr<vdoc::blobstore::BlobStore> serve = nullptr) {
    auto started =
        Replicator::start(store, document(), loopback_options(log.logger, serve ? serve : blobs));
    if (auto* why = std::get_if<std::string>(&started)) FAIL() << *why;
    replicator = std::move(std::get<std::unique_ptr<Replicator>>(started));
  }
  void stop() { replicator.reset(); }

  vdoc_test::TempDir dir;
  MemoryStore store;
  CapturedLog log;
  std::shared_ptr<vdoc::blobstore::FsBlobStore> blobs;
  std::unique_ptr<Replicator> replicator;
};

// Running A invites B, which keeps A as its peer; gives the invitation line.
inline std::string invite(Copy& a, Copy& b) {
  std::string error;
  std::optional<std::string> line = a.replicator->invite(error);
  EXPECT_TRUE(line.has_value()) << error;
  if (!line) return {};
  EXPECT_TRUE(Replicator::join(b.document(), *line, error)) << error;
  return *line;
}

// Drains every running copy until `done` holds or `limit` passes.
inline bool pump_until(std::initializer_list<Copy*> copies, const std::function<bool()>& done,
                       std::chrono::milliseconds limit = 10'000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (Copy* c : copies) {
      if (c->replicator) c->replicator->drain();
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
}

inline bool same_heads(Copy& a, Copy& b) {
  return a.store.doc.get_heads() == b.store.doc.get_heads();
}

}  // namespace vesk_sync::testing
