#pragma once
// Two sync cores joined by in-memory links: frames are queued as bytes and decoded when
// delivered, as the network would.

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>

#include "vesk_sync/sync_core.hpp"
#include "vesk_sync/wire.hpp"

namespace vesk_sync::testing {

struct MemoryStore : ReplicaStore {
  explicit MemoryStore(crdt::Document d) : doc(std::move(d)) {}
  MemoryStore() = default;
  crdt::Document& document() override { return doc; }
  bool persist() override {
    ++persists;
    return !fail_persist;
  }
  crdt::Document doc;
  int persists = 0;
  bool fail_persist = false;
};

// The frames one side sends, and whether it closed the connection.
struct QueueLink : PeerLink {
  bool send(wire::SharedFrame frame) override {
    if (closed) return false;
    frames.push_back(std::move(frame));
    return true;
  }
  void close(std::string_view reason) override {
    closed = true;
    close_reason = std::string(reason);
  }
  std::deque<wire::SharedFrame> frames;
  bool closed = false;
  std::string close_reason;
};

// A logger whose lines a test can read.
struct CapturedLog {
  std::ostringstream lines;
  std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>(
      "sync-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(lines));
  std::string text() const { return lines.str(); }
};

inline wire::Message decoded(const wire::SharedFrame& frame) {
  std::string error;
  auto body = std::span(*frame).subspan(wire::kPrefixBytes);
  std::optional<wire::Message> m = wire::decode(body, error);
  EXPECT_TRUE(m.has_value()) << error;
  return m ? std::move(*m) : wire::Message{wire::Welcome{}};
}

// The next change of `doc`'s actor, made on a copy with other content: once `doc` has written
// its own next change, the two contradict each other.
inline crdt::Change rival_next_change(crdt::Document& doc) {
  crdt::Document copy = crdt::Document::load(doc.save()).value();
  EXPECT_TRUE(copy.set_actor(doc.get_actor()));
  EXPECT_TRUE(copy.put(crdt::ROOT, "forged", true));
  copy.commit();
  return copy.get_changes(doc.get_heads()).back();
}

// One connection between two cores, session `id` on both ends.
struct Connection {
  Connection(SyncCore& a, SyncCore& b, SessionId id = 1) : a(a), b(b), id(id) {}

  void open() {
    a.open(id, "b", a_out);
    b.open(id, "a", b_out);
  }
  void drop() {
    a.close(id);
    b.close(id);
  }
  // Delivers one queued frame from `from`; false when none is queued or the link is closed.
  bool deliver_one(QueueLink& from, SyncCore& to) {
    if (from.frames.empty()) return false;
    wire::SharedFrame frame = from.frames.front();
    from.frames.pop_front();
    bytes += frame->size();
    wire::Message message = decoded(frame);
    if (const auto* c = std::get_if<wire::Changes>(&message)) {
      (&from == a_out.get() ? changes_to_b : changes_to_a) += c->changes.size();
    }
    to.receive(id, std::move(message));
    return true;
  }
  // Delivers frames both ways until none is left.
  void pump() {
    while (deliver_one(*a_out, b) || deliver_one(*b_out, a)) {
    }
  }

  SyncCore& a;
  SyncCore& b;
  SessionId id;
  std::shared_ptr<QueueLink> a_out = std::make_shared<QueueLink>();  // frames A sends to B
  std::shared_ptr<QueueLink> b_out = std::make_shared<QueueLink>();
  std::size_t bytes = 0;
  std::size_t changes_to_b = 0;
  std::size_t changes_to_a = 0;
};

}  // namespace vesk_sync::testing
