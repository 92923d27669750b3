#pragma once
// What the network threads leave for the main thread: connections opened and closed, and the
// messages received on them, in arrival order. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "vesk_sync/replica_store.hpp"
#include "vesk_sync/wire.hpp"

namespace vesk_sync {

struct Opened {
  SessionId id = 0;
  std::string peer;
  std::shared_ptr<PeerLink> link;
};
struct Received {
  SessionId id = 0;
  wire::Message message;
  std::size_t bytes = 0;  // the frame's size, counted against the connection's unread bytes
};
struct Closed {
  SessionId id = 0;
  std::string peer;
  std::string reason;
};
using NetEvent = std::variant<Opened, Received, Closed>;

class Inbox {
 public:
  // `wake` is called (on the pushing thread) when an event arrives at an empty inbox.
  explicit Inbox(std::function<void()> wake = {});

  void push(NetEvent event);
  std::optional<NetEvent> pop();
  bool empty() const;
  // Bytes of the connection's messages not yet taken.
  std::size_t unread_bytes(SessionId id) const;
  // For a thread with nothing else to do: waits until an event is queued or the deadline.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // Calls the wake function, as an arrival would.
  void wake() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<NetEvent> events_;
  std::map<SessionId, std::size_t> unread_;
};

}  // namespace vesk_sync
