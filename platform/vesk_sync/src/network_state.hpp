#pragma once
// What the network's tasks share, and the pieces of one connection's work.

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <random>

#include "vesk_sync/network.hpp"

namespace vesk_sync {

// Application codes a connection is closed with.
enum CloseCode : std::uint64_t {
  kDone = 0,
  kUntrusted = 1,
  kViolation = 2,
  kRefused = 3,
};

struct Network::State {
  using Clock = std::chrono::steady_clock;
  struct Dial {
    int live = 0;  // connections with the peer, whoever dialled
    bool dialing = false;
    Clock::time_point next{};
    std::chrono::milliseconds backoff{0};
    bool told = false;  // its failing to answer has been logged
  };

  NetworkOptions options;
  std::shared_ptr<PeerBook> book;
  std::shared_ptr<Inbox> inbox;
  std::shared_ptr<BlobExchange> blobs;
  std::shared_ptr<spdlog::logger> log;
  std::optional<p2p::Endpoint> endpoint;
  std::atomic<SessionId> next_session{0};
  std::atomic<std::uint64_t> bytes_sent{0};
  std::atomic<std::uint64_t> bytes_received{0};

  struct Live {
    SessionId id = 0;
    bool dialled_here = false;
    p2p::Connection connection;
  };

  std::mutex mutex;
  std::map<p2p::EndpointId, Dial> dials;
  std::map<p2p::EndpointId, std::vector<Live>> live;
  std::minstd_rand jitter{std::random_device{}()};
};

inline p2p::Task<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  asio::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// One frame's body, or why there is none: the stream ended or failed (`violation` false), or
// the peer announced a frame that is empty or over `limit` (`violation` true).
struct FrameRead {
  std::optional<wire::Bytes> body;
  std::string error;
  bool violation = false;
};
p2p::Task<FrameRead> read_frame(p2p::RecvStream& stream, std::uint32_t limit);

// Runs the document protocol on an established, trusted connection until it ends.
// `dialled_here`: this side dialled it. When both sides dialled each other, both keep the
// connection dialled by the smaller key and close the other.
p2p::Task<void> run_session(std::shared_ptr<Network::State> state, p2p::Connection connection,
                            bool dialled_here);

}  // namespace vesk_sync
