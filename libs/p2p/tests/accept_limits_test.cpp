// What an accepted protocol lets in: the keys it admits, how many connections it keeps open
// and how much one connection can make the acceptor hold. Over real loopback connections.

#include "test_support.hpp"

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <thread>

namespace p2p::testing {
namespace {

constexpr const char* guarded_alpn = "p2p-guarded/1";
constexpr const char* open_alpn = "p2p-open/1";

// Counts the connections it is handed and keeps each until the dialler ends it.
class Holder : public ProtocolHandler {
 public:
  Task<Result<void>> accept(Connection connection) override {
    ++accepted;
    ++open;
    // Waits until the connection ends: the dialler never opens a stream.
    [[maybe_unused]] auto stream = co_await connection.accept_uni();
    --open;
    co_return Result<void>();
  }
  std::atomic<int> accepted{0};
  std::atomic<int> open{0};
};

Task<Result<Connection>> dial(Endpoint from, EndpointAddr to, std::string alpn) {
  co_return co_await from.connect(std::move(to), std::move(alpn));
}

bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return cond();
}

TEST(AcceptLimits, EachProtocolAnswersOnlyTheKeysItAdmits) {
  auto rt = start_runtime();
  auto listener = bind_endpoint(*rt, loopback_config());
  auto admitted = std::make_shared<PeerAllowList>();
  auto guarded = std::make_shared<Holder>();
  auto open = std::make_shared<Holder>();
  auto router = Router::builder(listener)
                    .accept(guarded_alpn, guarded, AcceptLimits{admitted})
                    .accept(open_alpn, open, AcceptLimits{})
                    .spawn();
  ASSERT_TRUE(router.ok());
  auto known = bind_endpoint(*rt, loopback_config());
  auto stranger = bind_endpoint(*rt, loopback_config());
  admitted->allow(known.id());

  struct Case {
    const char* label;
    Endpoint* from;
    const char* alpn;
    bool answered;
  };
  const Case cases[] = {
      {"an admitted key", &known, guarded_alpn, true},
      {"an unknown key", &stranger, guarded_alpn, false},
      {"an unknown key under the protocol that admits all", &stranger, open_alpn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto result = run_for(*rt, dial(*c.from, listener.addr(), c.alpn));
    ASSERT_TRUE(result.has_value()) << "the dial did not end in time";
    EXPECT_EQ(result->ok(), c.answered) << (result->ok() ? "" : result->error().display());
    if (!c.answered) {
      EXPECT_EQ(result->error().kind, ErrorKind::authentication);
    }
  }
  EXPECT_EQ(guarded->accepted.load(), 1) << "the refused dialler never reached the handler";

  // Forbidding a key refuses its next dial; the list can be replaced as a whole.
  admitted->forbid(known.id());
  auto refused = run_for(*rt, dial(known, listener.addr(), guarded_alpn));
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->ok());
  admitted->replace({stranger.id()});
  auto taken = run_for(*rt, dial(stranger, listener.addr(), guarded_alpn));
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(taken->ok());
}

TEST(AcceptLimits, ConnectionsBeyondTheLimitAreRefusedUntilOneEnds) {
  auto rt = start_runtime();
  auto listener = bind_endpoint(*rt, loopback_config());
  auto holder = std::make_shared<Holder>();
  AcceptLimits limits;
  limits.max_connections = 3;
  auto router = Router::builder(listener).accept(guarded_alpn, holder, limits).spawn();
  ASSERT_TRUE(router.ok());
  auto dialer = bind_endpoint(*rt, loopback_config());

  std::vector<Connection> kept;
  for (int i = 0; i < 3; ++i) {
    auto c = run_for(*rt, dial(dialer, listener.addr(), guarded_alpn));
    ASSERT_TRUE(c.has_value() && c->ok()) << i;
    kept.push_back(std::move(c->value()));
  }
  ASSERT_TRUE(wait_until([&] { return holder->open.load() == 3; }));
  auto fourth = run_for(*rt, dial(dialer, listener.addr(), guarded_alpn));
  ASSERT_TRUE(fourth.has_value());
  ASSERT_FALSE(fourth->ok());
  EXPECT_EQ(fourth->error().kind, ErrorKind::authentication);
  EXPECT_EQ(holder->accepted.load(), 3);

  kept.front().close(0, "done");
  ASSERT_TRUE(wait_until([&] { return holder->open.load() == 2; }));
  auto again = run_for(*rt, dial(dialer, listener.addr(), guarded_alpn));
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->ok()) << again->error().display();
}

TEST(AcceptLimits, OneKeyTakesNoMoreThanItsShareOfThePlaces) {
  auto rt = start_runtime();
  auto listener = bind_endpoint(*rt, loopback_config());
  auto holder = std::make_shared<Holder>();
  AcceptLimits limits;
  limits.max_connections = 10;
  limits.max_connections_per_peer = 2;
  auto router = Router::builder(listener).accept(guarded_alpn, holder, limits).spawn();
  ASSERT_TRUE(router.ok());
  auto greedy = bind_endpoint(*rt, loopback_config());
  auto other = bind_endpoint(*rt, loopback_config());

  std::vector<Connection> kept;
  // The error of a dial that was not answered; none for one that was (its connection is kept).
  auto dial_and_keep = [&](Endpoint& from) -> std::optional<Error> {
    auto c = run_for(*rt, dial(from, listener.addr(), guarded_alpn));
    if (!c.has_value()) return Error{ErrorKind::io, "the dial did not end in time"};
    if (!c->ok()) return c->error();
    kept.push_back(std::move(c->value()));
    return std::nullopt;
  };
  for (int i = 0; i < 2; ++i) {
    const std::optional<Error> error = dial_and_keep(greedy);
    ASSERT_FALSE(error) << i << ": " << error->display();
  }
  ASSERT_TRUE(wait_until([&] { return holder->open.load() == 2; }));
  for (int i = 0; i < 5; ++i) {
    const std::optional<Error> refused = dial_and_keep(greedy);
    ASSERT_TRUE(refused) << "connection " << 3 + i << " of one key was answered";
    EXPECT_EQ(refused->kind, ErrorKind::authentication) << refused->display();
  }
  // Another key still finds the places the first one may not take.
  for (int i = 0; i < 2; ++i) {
    const std::optional<Error> error = dial_and_keep(other);
    EXPECT_FALSE(error) << i << ": " << error->display();
  }
  ASSERT_TRUE(wait_until([&] { return holder->open.load() == 4; }));
  EXPECT_EQ(holder->accepted.load(), 4);

  // A place of the first key given back is its own again.
  kept.front().close(0, "done");
  ASSERT_TRUE(wait_until([&] { return holder->open.load() == 3; }));
  const std::optional<Error> again = dial_and_keep(greedy);
  EXPECT_FALSE(again) << again->display();
}

// A handler that takes the stream and never reads it.
class NonReader : public ProtocolHandler {
 public:
  Task<Result<void>> accept(Connection connection) override {
    auto stream = co_await connection.accept_uni();
    if (!stream) co_return stream.error();
    auto ex = co_await asio::this_coro::executor;
    while (!release.load()) {
      asio::steady_timer t(ex, 5ms);
      co_await t.async_wait(asio::use_awaitable);
    }
    // A read beyond the window could never complete.
    auto too_large = co_await stream->read_exact(window + 1);
    refused_at_once.store(!too_large && too_large.error().kind == ErrorKind::io);
    co_return Result<void>();
  }
  std::size_t window = 0;
  std::atomic<bool> release{false};
  std::atomic<bool> refused_at_once{false};
};

TEST(AcceptLimits, AConnectionHoldsNoMoreThanItsReceiveWindow) {
  auto rt = start_runtime();
  EndpointConfig config = loopback_config();
  config.stream_receive_window = 256u << 10;
  config.connection_receive_window = 256u << 10;
  auto listener = bind_endpoint(*rt, config);
  auto reader = std::make_shared<NonReader>();
  reader->window = config.stream_receive_window;
  auto router = Router::builder(listener).accept(guarded_alpn, reader).spawn();
  ASSERT_TRUE(router.ok());
  auto dialer = bind_endpoint(*rt, loopback_config());

  // The writer's own buffer takes 1 MiB unacknowledged; the peer acknowledges only what fits
  // its window.
  std::atomic<std::uint64_t> written{0};
  auto writer = [&written](Endpoint ep, EndpointAddr addr) -> Task<Result<void>> {
    auto conn = co_await ep.connect(addr, guarded_alpn);
    if (!conn) co_return conn.error();
    auto stream = co_await conn->open_uni();
    if (!stream) co_return stream.error();
    Bytes chunk(16 * 1024, 7);
    while (written < (16u << 20)) {
      auto r = co_await stream->write_all(chunk);
      if (!r) co_return r.error();
      written += chunk.size();
    }
    co_return Result<void>();
  };
  auto future = asio::co_spawn(rt->executor(), writer(dialer, listener.addr()), asio::use_future);
  // It stalls within the window plus its own buffer, however long it is given.
  std::uint64_t before = 0;
  ASSERT_TRUE(wait_until([&] {
    const std::uint64_t now = written.load();
    const bool still = now > 0 && now == before;
    before = now;
    std::this_thread::sleep_for(100ms);
    return still;
  }));
  EXPECT_LE(written.load(), (256u << 10) + (1u << 20) + (16u << 10));

  reader->release.store(true);
  EXPECT_TRUE(wait_until([&] { return reader->refused_at_once.load(); }));
  rt.reset();  // ends the stalled writer before what it refers to goes
}

}  // namespace
}  // namespace p2p::testing
