// Endpoints bound with a kept secret key: the same id on every bind, and dialers pin it.

#include "test_support.hpp"

namespace p2p::testing {
namespace {

constexpr const char* test_alpn = "p2p-key-test/1";

// Holds each connection until the dialler ends it.
class Accepting : public ProtocolHandler {
 public:
  Task<Result<void>> accept(Connection connection) override {
    auto stream = co_await connection.accept_uni();
    (void)stream;
    co_return Result<void>();
  }
};

TEST(SecretKey, AKeptKeyGivesTheSameIdOnEveryBindAndADialPinsIt) {
  auto rt = start_runtime();
  auto pem = generate_secret_key_pem();
  ASSERT_TRUE(pem.ok()) << pem.error().display();
  EXPECT_NE(pem->find("BEGIN PRIVATE KEY"), std::string::npos);

  EndpointConfig config = loopback_config();
  config.secret_key_pem = *pem;
  EndpointId first_id;
  {
    Endpoint first = bind_endpoint(*rt, config);
    first_id = first.id();
  }
  Endpoint again = bind_endpoint(*rt, config);
  EXPECT_EQ(again.id(), first_id);
  Endpoint fresh = bind_endpoint(*rt, loopback_config());
  EXPECT_NE(fresh.id(), first_id);

  // A dialer that knows only the kept id reaches the endpoint bound again with the key.
  auto router = Router::builder(again).accept(test_alpn, std::make_shared<Accepting>()).spawn();
  ASSERT_TRUE(router.ok());
  EndpointAddr addr{first_id, again.addr().addrs};
  auto dial = [](Endpoint ep, EndpointAddr to) -> Task<Result<Connection>> {
    co_return co_await ep.connect(to, test_alpn);
  };
  auto connected = run_for(*rt, dial(fresh, addr));
  ASSERT_TRUE(connected.has_value());
  ASSERT_TRUE(connected->ok()) << connected->error().display();
  EXPECT_EQ((*connected)->remote_id(), first_id);
}

TEST(SecretKey, BindRefusesTextThatIsNoSecretKey) {
  auto rt = start_runtime();
  for (std::string pem :
       {std::string("not a key"),
        std::string("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")}) {
    EndpointConfig config = loopback_config();
    config.secret_key_pem = pem;
    auto bound = rt->block_on(Endpoint::bind(config));
    ASSERT_FALSE(bound.ok()) << pem;
    EXPECT_EQ(bound.error().kind, ErrorKind::tls) << bound.error().display();
  }
}

}  // namespace
}  // namespace p2p::testing
