// Memory of a peer under a flood of media connections: 150 connections each try to hold one
// frame of nearly the largest size (2 MiB minus 1 KiB of its body sent, the rest never): from
// keys of no call participant, from 150 keys the peer admits, and all from the one key of a
// participant. The peer runs in a process
// of its own (this program started again), so its resident memory is measured alone.

#include <p2p/endpoint.hpp>
#include <p2p/router.hpp>
#include <p2p/runtime.hpp>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "media/media_frame.hpp"
#include "media/media_stream.hpp"
#include "media/networked_backend.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int kDiallers = 150;

p2p::EndpointConfig loopback() {
  p2p::EndpointConfig c;
  c.bind_addr = p2p::TransportAddr(asio::ip::make_address("127.0.0.1"), 0);
  return c;
}

// One field of /proc/self/status, in kB.
long status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Lines over a pipe between the two processes.
void send_line(int fd, const std::string& line) {
  const std::string text = line + "\n";
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// The flooded peer: its ticket out, the tickets to admit in (one line, space-separated, may be
// empty), then, once told the flood is done, its resident memory before and at its peak.
[[noreturn]] void run_peer(int in, int out) {
  auto backend = chat::media::NetworkedMediaBackend::create(loopback());
  if (!backend) ::_exit(2);
  send_line(out, *backend->local_ticket());
  std::vector<chat::media::CallPeer> admitted;
  std::string tickets = read_line(in);
  for (std::size_t start = 0; start < tickets.size();) {
    std::size_t end = tickets.find(' ', start);
    if (end == std::string::npos) end = tickets.size();
    admitted.push_back(
        {"u_" + std::to_string(admitted.size()), tickets.substr(start, end - start)});
    start = end + 1;
  }
  backend->set_call_peers(admitted);
  const long before = status_kb("VmRSS");
  send_line(out, "ready");
  read_line(in);  // the flood is done
  std::this_thread::sleep_for(200ms);
  send_line(out, std::to_string(before) + " " + std::to_string(status_kb("VmHWM")) + " " +
                     std::to_string(status_kb("VmRSS")));
  read_line(in);
  ::_exit(0);
}

// Connects, opens the stream and sends the length of a full frame and all of its body but the
// last KiB; gives whether the peer took the bytes (they are buffered on its side).
p2p::Task<bool> hold_a_frame(p2p::Endpoint from, p2p::EndpointAddr to) {
  auto connection = co_await from.connect(std::move(to), std::string(chat::media::kMediaProtocol));
  if (!connection) co_return false;
  auto stream = co_await connection->open_uni();
  if (!stream) co_return false;
  const std::uint32_t length = chat::media::kMaxEncodedMediaFrame;
  const auto prefix = chat::media::encode_length_prefix(length);
  if (!co_await stream->write_all(prefix)) co_return false;
  const std::vector<std::uint8_t> body(chat::media::kMaxMediaPayload - 1024, 0x5a);
  co_return static_cast<bool>(co_await stream->write_all(body));
}

constexpr const char* kPeerRole = "VESK_MEDIA_FLOOD_PEER";

// Started again as the peer, this program is the peer before anything else runs.
[[maybe_unused]] const bool started_as_peer = [] {
  if (const char* fds = std::getenv(kPeerRole)) {
    int in = -1, out = -1;
    if (std::sscanf(fds, "%d %d", &in, &out) == 2) run_peer(in, out);
    ::_exit(2);
  }
  return false;
}();

// A fresh process, not a fork: the network library's threads and asio's own do not survive a
// fork of a process that has used them.
pid_t start_peer(int in, int out) {
  const std::string fds = std::to_string(in) + " " + std::to_string(out);
  if (::setenv(kPeerRole, fds.c_str(), 1) != 0) return -1;
  pid_t child = -1;
  char* const argv[] = {const_cast<char*>("media_flood_peer"), nullptr};
  const int rc = ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ);
  ::unsetenv(kPeerRole);
  return rc == 0 ? child : -1;
}

enum class Diallers { UnknownKeys, AdmittedKeys, OneAdmittedKey };

void flood(benchmark::State& state, Diallers who) {
  const bool admitted = who != Diallers::UnknownKeys;
  const int keys = who == Diallers::OneAdmittedKey ? 1 : kDiallers;
  int to_peer[2], from_peer[2];
  if (::pipe(to_peer) != 0 || ::pipe(from_peer) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  // Our ends stay ours: the peer sees the end of its input when we are gone.
  ::fcntl(to_peer[1], F_SETFD, FD_CLOEXEC);
  ::fcntl(from_peer[0], F_SETFD, FD_CLOEXEC);
  const pid_t child = start_peer(to_peer[0], from_peer[1]);
  ::close(to_peer[0]);
  ::close(from_peer[1]);
  if (child < 0) {
    state.SkipWithError("cannot start the peer");
    return;
  }
  auto target = p2p::EndpointAddr::from_json(read_line(from_peer[0]));
  auto runtime = p2p::Runtime::start(2);
  if (!target || !runtime) {
    state.SkipWithError("no peer");
    return;
  }
  p2p::Runtime& rt = **runtime;
  std::vector<p2p::Endpoint> diallers;
  std::string tickets;
  for (int i = 0; i < keys; ++i) {
    auto ep = rt.block_on(p2p::Endpoint::bind(loopback()));
    if (!ep) {
      state.SkipWithError("cannot bind");
      return;
    }
    if (admitted) tickets += (tickets.empty() ? "" : " ") + ep->addr().to_json();
    diallers.push_back(std::move(*ep));
  }
  send_line(to_peer[1], tickets);
  read_line(from_peer[0]);  // ready

  int held = 0;
  for (auto _ : state) {
    std::vector<std::future<bool>> attempts;
    for (int i = 0; i < kDiallers; ++i) {
      attempts.push_back(asio::co_spawn(
          rt.executor(), hold_a_frame(diallers[static_cast<std::size_t>(i % keys)], *target),
          asio::use_future));
    }
    for (auto& attempt : attempts) {
      // A dialler the peer does not answer gives up after its handshake timeout; one the peer
      // holds back (beyond its connection limit or its window) never completes.
      if (attempt.wait_for(12s) == std::future_status::ready && attempt.get()) ++held;
    }
  }
  send_line(to_peer[1], "done");
  std::string figures = read_line(from_peer[0]);
  long before = 0, peak = 0, after = 0;
  std::sscanf(figures.c_str(), "%ld %ld %ld", &before, &peak, &after);
  state.counters["frames_held"] = held;
  state.counters["rss_before_MB"] = static_cast<double>(before) / 1024;
  state.counters["rss_growth_MB"] = static_cast<double>(peak - before) / 1024;
  send_line(to_peer[1], "end");
  int status = 0;
  ::waitpid(child, &status, 0);
  runtime->reset();  // ends the diallers' tasks before their endpoints go
}

void BM_MediaFloodFromUnknownKeys(benchmark::State& state) {
  flood(state, Diallers::UnknownKeys);
}
BENCHMARK(BM_MediaFloodFromUnknownKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MediaFloodFromAdmittedKeys(benchmark::State& state) {
  flood(state, Diallers::AdmittedKeys);
}
BENCHMARK(BM_MediaFloodFromAdmittedKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MediaFloodFromOneParticipantsKey(benchmark::State& state) {
  flood(state, Diallers::OneAdmittedKey);
}
BENCHMARK(BM_MediaFloodFromOneParticipantsKey)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
