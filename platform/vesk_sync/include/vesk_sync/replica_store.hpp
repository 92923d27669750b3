#pragma once
// What replication needs around it: the store that keeps the document, and one link per
// connected peer. Both are used on the main thread only.

#include <cstdint>
#include <string_view>

#include "crdt/document.hpp"
#include "vesk_sync/wire.hpp"

namespace vesk_sync {

// Names one connection for as long as the process runs.
using SessionId = std::uint64_t;

class ReplicaStore {
 public:
  virtual ~ReplicaStore() = default;
  virtual crdt::Document& document() = 0;
  // Makes what entered the document durable, as for local changes; false when writing failed.
  virtual bool persist() = 0;
};

// The main thread's end of one connection.
class PeerLink {
 public:
  virtual ~PeerLink() = default;
  // Queues a frame for the peer without waiting. False when the connection is gone or so far
  // behind that it was closed (the peer syncs again from its heads when it comes back).
  virtual bool send(wire::SharedFrame frame) = 0;
  // Closes the connection; nothing more of it is read.
  virtual void close(std::string_view reason) = 0;
};

}  // namespace vesk_sync
