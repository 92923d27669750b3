// Replication of the chat document over loopback QUIC: how soon a change written at one copy
// is in another copy's document, how long an empty copy takes to receive a 10,000-message
// workspace (and how many bytes that is beside the saved file), and what a local change costs
// the writer's main thread with 8 peers connected.
//
// Each copy's document is touched by one thread only, its "main thread": the benchmark's own
// thread for the writer, a thread per peer that drains when its replicator wakes it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "doc/access.hpp"
#include "doc/message_writers.hpp"
#include "doc/seeds.hpp"
#include "vesk_sync/replicator.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct MemoryStore final : vesk_sync::ReplicaStore {
  crdt::Document doc;
  crdt::Document& document() override { return doc; }
  bool persist() override { return true; }
};

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "repl-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path document() const { return path_ / "workspace.automerge"; }

 private:
  std::filesystem::path path_;
};

// Wakes a copy's thread when its replicator has something to drain.
struct Waker {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;
  void wake() {
    {
      std::lock_guard lock(mutex);
      woken = true;
    }
    cv.notify_one();
  }
  void wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, limit, [&] { return woken; });
    woken = false;
  }
};

// One copy of the document, replicating over loopback.
struct Copy {
  TempDir dir;
  MemoryStore store;
  Waker waker;
  std::unique_ptr<vesk_sync::Replicator> replicator;

  void start() {
    vesk_sync::ReplicationOptions options;
    options.network.endpoint.bind_addr = p2p::TransportAddr(asio::ip::make_address("127.0.0.1"), 0);
    options.network.min_backoff = 20ms;
    options.network.tick = 10ms;
    options.wake = [this] { waker.wake(); };
    options.log = std::make_shared<spdlog::logger>("bench");  // no sinks: quiet
    options.blob_store = nullptr;
    auto started = vesk_sync::Replicator::start(store, dir.document(), options);
    if (auto* why = std::get_if<std::string>(&started)) {
      std::fprintf(stderr, "replication did not start: %s\n", why->c_str());
      std::abort();
    }
    replicator = std::move(std::get<std::unique_ptr<vesk_sync::Replicator>>(started));
  }
};

void invite(Copy& inviter, Copy& joiner) {
  std::string error;
  std::optional<std::string> line = inviter.replicator->invite(error);
  if (!line || !vesk_sync::Replicator::join(joiner.dir.document(), *line, error)) std::abort();
}

// Runs a copy's main thread: drains whenever woken (and every few milliseconds), then calls
// `after` with the copy's document.
class CopyThread {
 public:
  CopyThread(Copy& copy, std::function<void(crdt::Document&)> after = {})
      : thread_([&copy, after = std::move(after)](std::stop_token stop) {
          while (!stop.stop_requested()) {
            copy.waker.wait(5ms);
            copy.replicator->drain();
            if (after) after(copy.store.doc);
          }
        }) {}

 private:
  std::jthread thread_;
};

// Drains `copy` on this thread until `done` holds.
void drain_until(Copy& copy, const std::function<bool()>& done) {
  const Clock::time_point deadline = Clock::now() + 60s;
  while (!done()) {
    if (Clock::now() > deadline) std::abort();
    copy.waker.wait(2ms);
    copy.replicator->drain();
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// ---- a change at A, in B's document

void BM_change_applied_at_peer(benchmark::State& state) {
  Copy a, b;
  a.start();
  invite(a, b);
  b.start();
  std::atomic<std::uint64_t> seen{0};  // the newest value of "n" in B's document
  std::atomic<std::int64_t> seen_at{0};
  CopyThread b_thread(b, [&](crdt::Document& doc) {
    auto v = doc.get(crdt::ROOT, "n");
    const auto* n =
        v && v->first.scalar() ? std::get_if<std::int64_t>(&v->first.scalar()->content) : nullptr;
    if (n && static_cast<std::uint64_t>(*n) > seen.load()) {
      seen_at = Clock::now().time_since_epoch().count();
      seen = static_cast<std::uint64_t>(*n);
    }
  });
  drain_until(a, [&] { return a.replicator->connected_peers() > 0; });
  std::this_thread::sleep_for(200ms);  // the first exchange settles

  std::vector<double> latencies;
  std::int64_t n = 0;
  for (auto _ : state) {
    ++n;
    const Clock::time_point start = Clock::now();
    chat::doc::put_or_stop(a.store.doc, crdt::ROOT, "n", n);
    chat::doc::put_or_stop(a.store.doc, crdt::ROOT, "text", "change number " + std::to_string(n));
    a.replicator->publish_local();  // commits and pushes, as after a frame
    while (seen.load() < static_cast<std::uint64_t>(n)) {
      a.replicator->drain();  // B's acknowledgements
      std::this_thread::yield();
    }
    const double seconds =
        std::chrono::duration<double>(Clock::duration(seen_at.load()) - start.time_since_epoch())
            .count();
    latencies.push_back(seconds * 1e3);
    state.SetIterationTime(seconds);
  }
  state.counters["median_ms"] = percentile(latencies, 0.5);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_change_applied_at_peer)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);

// ---- an empty copy takes a 10,000-message workspace

// A workspace of 10 conversations with 1,000 messages each, every message its own change.
const crdt::Document& workspace() {
  static crdt::Document doc = [] {
    crdt::Document d;
    chat::doc::seed_default_workspace(d, "u_me", "Me", "ME");
    (void)d.get_heads();
    for (int i = 0; i < 10'000; ++i) {
      chat::doc::NewMessage m;
      m.author = "u_" + std::to_string(i % 5);
      m.ts = 1782471840 + i;
      m.text = "message " + std::to_string(i) + ": a line of chat about the release, the build " +
               "and who is on call this week";
      if (i % 4 == 0) m.reactions = {{"\U0001F44D", {"u_1", "u_2"}}};
      chat::doc::insert_message(d, "c_general", "m_" + std::to_string(i), m);
      (void)d.get_heads();  // one change per message, as each send is
    }
    return d;
  }();
  return doc;
}

void BM_initial_sync_10000_messages(benchmark::State& state) {
  Copy a;
  a.store.doc = crdt::Document::load(const_cast<crdt::Document&>(workspace()).save()).value();
  const double saved = static_cast<double>(a.store.doc.save().size());
  const std::vector<crdt::ChangeHash> target = a.store.doc.get_heads();
  a.start();
  CopyThread a_thread(a);
  double wire = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Copy>();
    invite(a, *b);
    state.ResumeTiming();
    b->start();
    drain_until(*b, [&] { return b->store.doc.get_heads() == target; });
    state.PauseTiming();
    const vesk_sync::Network::Traffic traffic = b->replicator->traffic();
    wire = static_cast<double>(traffic.received + traffic.sent);
    b.reset();
    state.ResumeTiming();
  }
  state.counters["saved_bytes"] = saved;
  state.counters["wire_bytes"] = wire;
  state.counters["wire_per_saved"] = wire / saved;
}
BENCHMARK(BM_initial_sync_10000_messages)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- a local change with 8 peers connected: the writer's main thread

void BM_local_change_with_8_peers(benchmark::State& state) {
  Copy a;
  a.store.doc = crdt::Document::load(const_cast<crdt::Document&>(workspace()).save()).value();
  a.start();
  std::vector<std::unique_ptr<Copy>> peers;
  std::vector<std::unique_ptr<CopyThread>> threads;
  std::atomic<int> caught_up{0};
  std::atomic<std::int64_t> target{-1};
  for (int i = 0; i < 8; ++i) {
    peers.push_back(std::make_unique<Copy>());
    invite(a, *peers.back());
    peers.back()->start();
  }
  for (auto& p : peers) {
    auto last = std::make_shared<std::int64_t>(-1);
    threads.push_back(std::make_unique<CopyThread>(*p, [&, last](crdt::Document& doc) {
      auto v = doc.get(crdt::ROOT, "n");
      const auto* n =
          v && v->first.scalar() ? std::get_if<std::int64_t>(&v->first.scalar()->content) : nullptr;
      if (n && *n == target.load() && *last != *n) {
        *last = *n;
        ++caught_up;
      }
    }));
  }
  // Every peer holds the workspace before the measured changes.
  drain_until(a, [&] { return a.replicator->connected_peers() >= 8; });
  const Clock::time_point settle = Clock::now() + 3s;
  while (Clock::now() < settle) {
    a.waker.wait(5ms);
    a.replicator->drain();
  }

  double main_thread = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    ++n;
    caught_up = 0;
    target = n;
    // What the main thread does for a local change: the write itself is the program's; the
    // commit, the push to 8 peers and taking their 8 acknowledgements are replication's.
    const Clock::time_point start = Clock::now();
    chat::doc::put_or_stop(a.store.doc, crdt::ROOT, "n", n);
    a.replicator->publish_local();
    double spent = std::chrono::duration<double>(Clock::now() - start).count();
    while (caught_up.load() < 8) std::this_thread::yield();
    std::this_thread::sleep_for(1ms);  // the acknowledgements arrive
    const Clock::time_point drain_start = Clock::now();
    a.replicator->drain();
    spent += std::chrono::duration<double>(Clock::now() - drain_start).count();
    main_thread += spent;
    state.SetIterationTime(spent);
  }
  state.counters["main_thread_ms_per_change"] = main_thread * 1e3 / static_cast<double>(n);
}
BENCHMARK(BM_local_change_with_8_peers)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
