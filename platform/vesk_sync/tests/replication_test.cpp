// Copies replicating over real loopback QUIC endpoints: an invitation, convergence and pushes,
// refusals of keys and invitations, peers that break the protocol, a peer that comes back,
// and blobs fetched from a peer.

#include <gtest/gtest.h>

#include <future>

#include "doc_dump.hpp"
#include "p2p/endpoint.hpp"
#include "p2p/runtime.hpp"
#include "replica_fixture.hpp"
#include "vesk_sync/peer_book.hpp"

namespace vesk_sync::testing {
namespace {

using crdt::ROOT;

void write(crdt::Document& doc, const std::string& key, int n) {
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(doc.put(ROOT, key, static_cast<std::int64_t>(i)));
    ASSERT_TRUE(doc.put(ROOT, key + "-" + std::to_string(i % 7), std::string(20, 'x')));
    doc.commit();
  }
}

bool logged(const Copy& c, const std::string& text) {
  return c.log.text().find(text) != std::string::npos;
}

// Two copies whose documents share a start, A having invited B; both running and in sync.
struct InvitedPair {
  InvitedPair() {
    write(a.store.doc, "base", 3);
    b.store.doc = a.store.doc.fork();
  }
  void start_and_sync() {
    a.start();
    line = invite(a, b);
    b.start();
    ASSERT_TRUE(pump_until({&a, &b},
                           [&] {
                             return same_heads(a, b) && a.replicator->connected_peers() > 0 &&
                                    b.replicator->connected_peers() > 0;
                           }))
        << a.log.text() << b.log.text();
  }
  Copy a;
  Copy b;
  std::string line;
};

TEST(Replication, InvitedCopiesConvergeAndThenReceiveEachOthersChangesBetweenDrains) {
  InvitedPair p;
  write(p.a.store.doc, "a", 20);
  write(p.b.store.doc, "b", 20);
  p.start_and_sync();
  EXPECT_EQ(crdt::testing::dump(p.a.store.doc), crdt::testing::dump(p.b.store.doc));
  EXPECT_TRUE(PeerBook(p.a.document()).trusted(p.b.replicator->address().id))
      << "the inviter keeps the joiner's key";
  // The inviter trusts the joiner as soon as it takes the invitation and may sync with it before
  // the joiner has read the welcome, so the joiner forgets the invitation a moment later.
  EXPECT_TRUE(pump_until({&p.a, &p.b},
                         [&] { return !PeerBook(p.b.document()).peers().at(0).invite.has_value(); }))
      << "the joiner no longer presents the used invitation";
  // Both dial each other; one connection stays.
  EXPECT_TRUE(pump_until({&p.a, &p.b}, [&] {
    return p.a.replicator->connected_peers() == 1 && p.b.replicator->connected_peers() == 1;
  }));

  // A change written at A reaches B's inbox but enters B's document only when B drains.
  const auto b_heads = p.b.store.doc.get_heads();
  write(p.a.store.doc, "later", 1);
  ASSERT_TRUE(p.a.replicator->publish_local());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(p.b.store.doc.get_heads(), b_heads);
  ASSERT_TRUE(pump_until({&p.a, &p.b}, [&] { return same_heads(p.a, p.b); }));
  EXPECT_EQ(crdt::testing::dump(p.a.store.doc), crdt::testing::dump(p.b.store.doc));
  EXPECT_GT(p.b.store.persists, 0);
}

TEST(Replication, AKeyThatIsNotTrustedIsRefusedAndLoggedAndAnInvitationWorksOnce) {
  InvitedPair p;
  p.start_and_sync();

  // C knows A's address, but A does not know C.
  Copy c;
  std::string error;
  ASSERT_TRUE(PeerBook(c.document()).add_peer({p.a.replicator->address(), std::nullopt}, error));
  write(c.store.doc, "c", 2);
  c.start();
  const std::string c_key = c.replicator->address().id.to_hex();
  ASSERT_TRUE(pump_until({&p.a, &c}, [&] {
    return logged(p.a, "refused a connection from key " + c_key);
  })) << p.a.log.text();
  // Nothing passed either way, and A keeps refusing C as it dials again.
  ASSERT_TRUE(pump_until({&p.a, &c}, [&] {
    const std::string log = p.a.log.text();
    return log.find(c_key) != log.rfind(c_key);
  })) << p.a.log.text();
  EXPECT_FALSE(p.a.store.doc.get(ROOT, "c").has_value());
  EXPECT_FALSE(c.store.doc.get(ROOT, "base").has_value());
  EXPECT_GE(p.a.replicator->connected_peers(), 1u);

  // The invitation line B used lets nobody else in, even while another invitation is open.
  ASSERT_TRUE(p.a.replicator->invite(error).has_value()) << error;
  Copy d;
  ASSERT_TRUE(Replicator::join(d.document(), p.line, error)) << error;
  d.start();
  ASSERT_TRUE(pump_until({&p.a, &d}, [&] {
    return logged(p.a, "refused the invitation of key " + d.replicator->address().id.to_hex() +
                           ": the invitation is unknown or used");
  })) << p.a.log.text();
  EXPECT_FALSE(PeerBook(p.a.document()).trusted(d.replicator->address().id));
  EXPECT_EQ(d.replicator->connected_peers(), 0u);
}

// A bare endpoint that the host trusts and that speaks the document protocol badly on purpose.
class RawPeer {
 public:
  explicit RawPeer(Copy& host) : runtime_(std::move(p2p::Runtime::start(1).value())) {
    p2p::EndpointConfig config = loopback_options(nullptr, nullptr).network.endpoint;
    config.secret_key_pem = p2p::generate_secret_key_pem().value();
    endpoint_.emplace(std::move(runtime_->block_on(p2p::Endpoint::bind(config)).value()));
    std::string error;
    EXPECT_TRUE(PeerBook(host.document()).add_peer({endpoint_->addr(), std::nullopt}, error));
  }
  std::string name() const { return peer_name(endpoint_->id()); }

  // Dials the host and writes `bytes` on its document stream, then reads until the host ends
  // the connection.
  void send(const p2p::EndpointAddr& host, wire::Bytes bytes) {
    runtime_->spawn([](p2p::Endpoint ep, p2p::EndpointAddr to, wire::Bytes b) -> p2p::Task<void> {
      const std::string alpn(kDocAlpn);
      auto connection = co_await ep.connect(to, alpn);
      if (!connection) co_return;
      auto out = co_await connection->open_uni();
      if (!out) co_return;
      p2p::Result<void> written = co_await out->write_all(b);
      if (!written) co_return;
      auto in = co_await connection->accept_uni();
      while (in) {
        p2p::Result<p2p::Bytes> byte = co_await in->read_exact(1);
        if (!byte) break;
      }
    }(*endpoint_, host, std::move(bytes)));
  }

 private:
  std::unique_ptr<p2p::Runtime> runtime_;
  std::optional<p2p::Endpoint> endpoint_;
};

wire::Bytes frames(std::initializer_list<wire::Message> messages) {
  wire::Bytes out;
  for (const wire::Message& m : messages) {
    wire::Bytes f = wire::encode(m);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

TEST(Replication, MalformedOversizedAndUnappliableMessagesCloseOnlyThatConnection) {
  InvitedPair p;
  p.start_and_sync();
  const wire::Message hello = wire::Hello{{}, HashBloom()};

  struct Case {
    const char* name;
    std::function<wire::Bytes()> bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a frame over 64 MiB",
       [] {
         return wire::Bytes{0x04, 0x00, 0x00, 0x01};
       },
       "over the limit of 64 MiB"},
      {"a frame that is not a message", [] { return wire::Bytes{0, 0, 0, 3, 42, 1, 2}; },
       "unknown message type 42"},
      {"a change set that contradicts the history",
       [&] {
         crdt::Change rival = rival_next_change(p.a.store.doc);
         write(p.a.store.doc, "a", 1);
         return frames({hello, wire::Changes{false, {rival}}});
       },
       "do not apply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer raw(p.a);
    wire::Bytes bytes = c.bytes();
    const auto heads = p.a.store.doc.get_heads();
    const std::string before = crdt::testing::dump(p.a.store.doc);
    raw.send(p.a.replicator->address(), std::move(bytes));
    const std::string closed = "closed the connection to " + raw.name() + ": ";
    ASSERT_TRUE(pump_until({&p.a, &p.b}, [&] { return logged(p.a, closed); })) << p.a.log.text();
    EXPECT_NE(p.a.log.text().find(c.reason, p.a.log.text().find(closed)), std::string::npos)
        << p.a.log.text();
    EXPECT_EQ(p.a.store.doc.get_heads(), heads);
    EXPECT_EQ(crdt::testing::dump(p.a.store.doc), before);

    // A and B go on.
    write(p.b.store.doc, "b", 1);
    ASSERT_TRUE(pump_until({&p.a, &p.b}, [&] { return same_heads(p.a, p.b); }));
  }
}

TEST(Replication, APeerThatComesBackCatchesUpOnAThousandChanges) {
  InvitedPair p;
  p.start_and_sync();
  p.b.stop();
  write(p.a.store.doc, "while-away", 1000);
  p.a.replicator->publish_local();
  p.b.start();  // the same key and port as before
  ASSERT_TRUE(pump_until({&p.a, &p.b}, [&] { return same_heads(p.a, p.b); })) << p.b.log.text();
  EXPECT_EQ(crdt::testing::dump(p.a.store.doc), crdt::testing::dump(p.b.store.doc));
}

// Serves every blob with its last byte changed.
class CorruptingStore final : public vdoc::blobstore::BlobStore {
 public:
  explicit CorruptingStore(std::shared_ptr<vdoc::blobstore::BlobStore> inner)
      : inner_(std::move(inner)) {}
  std::optional<vdoc::blobstore::Bytes> get(std::string_view id) override {
    auto bytes = inner_->get(id);
    if (bytes && !bytes->empty()) bytes->back() ^= 1;
    return bytes;
  }
  vdoc::blobstore::Result<vdoc::blobstore::BlobId> put(std::span<const std::uint8_t> b) override {
    return inner_->put(b);
  }
  vdoc::blobstore::Result<vdoc::blobstore::BlobId> put_checked(
      std::string_view id, std::span<const std::uint8_t> b) override {
    return inner_->put_checked(id, b);
  }
  vdoc::blobstore::Result<std::uint64_t> evict_unreferenced(
      std::span<const vdoc::blobstore::BlobId> ids) override {
    return inner_->evict_unreferenced(ids);
  }
  bool has(std::string_view id) override { return inner_->has(id); }

 private:
  std::shared_ptr<vdoc::blobstore::BlobStore> inner_;
};

TEST(Replication, AMissingBlobIsFetchedFromThePeerAndACorruptedOneIsRefused) {
  const std::vector<std::uint8_t> picture(300'000, 7);
  for (bool corrupt : {false, true}) {
    SCOPED_TRACE(corrupt ? "corrupted" : "intact");
    Copy a, b;
    auto stored = a.blobs->put(picture);
    ASSERT_TRUE(stored.ok());
    const std::string id = stored.value();
    if (corrupt) {
      a.start(std::make_shared<CorruptingStore>(a.blobs));
    } else {
      a.start();
    }
    invite(a, b);
    b.start();
    ASSERT_TRUE(pump_until({&a, &b}, [&] { return b.replicator->connected_peers() > 0; }));
    const auto& fetching = b.replicator->fetching_blob_store();
    ASSERT_NE(fetching, nullptr);
    EXPECT_FALSE(b.blobs->has(id));
    // The image loader's thread asks; it waits for the fetch, the window's thread never does.
    EXPECT_EQ(fetching->get(id), std::nullopt);
    EXPECT_EQ(fetching->state(id), vdoc::blobstore::BlobState::Loading);
    auto got = std::async(std::launch::async, [&] { return fetching->get(id); });
    ASSERT_TRUE(
        pump_until({&a, &b}, [&] { return got.wait_for(0ms) == std::future_status::ready; }));
    std::optional<vdoc::blobstore::Bytes> bytes = got.get();
    if (corrupt) {
      EXPECT_FALSE(bytes.has_value());
      EXPECT_FALSE(b.blobs->has(id));
      EXPECT_TRUE(logged(b, "refused blob " + id)) << b.log.text();
      EXPECT_TRUE(logged(b, "do not match its id")) << b.log.text();
      EXPECT_EQ(fetching->state(id), vdoc::blobstore::BlobState::Unavailable);
    } else {
      ASSERT_TRUE(bytes.has_value());
      EXPECT_EQ(*bytes, picture);
      EXPECT_TRUE(b.blobs->has(id));
      EXPECT_EQ(fetching->state(id), vdoc::blobstore::BlobState::Available);
    }
    // A blob no peer has is unavailable, not loading forever.
    const std::string nowhere(64, 'e');
    EXPECT_FALSE(
        std::async(std::launch::async, [&] { return fetching->get(nowhere); }).get().has_value());
    EXPECT_EQ(fetching->state(nowhere), vdoc::blobstore::BlobState::Unavailable);
  }
}

TEST(Replication, ThreadsWaitingForABlobStopWaitingWhenFetchingStops) {
  Copy a, b;
  a.start();
  invite(a, b);
  a.stop();  // B's only peer does not answer
  b.start();
  const auto& fetching = b.replicator->fetching_blob_store();
  const std::string id(64, 'a');
  // Shortly after start a peer may still come: the blob counts as on its way.
  EXPECT_EQ(fetching->state(id), vdoc::blobstore::BlobState::Loading);
  auto waiting = std::async(std::launch::async, [&] { return fetching->get(id); });
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  b.replicator->stop_fetching();
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(waiting.get().has_value());
  EXPECT_EQ(fetching->state(id), vdoc::blobstore::BlobState::Unavailable);
}

}  // namespace
}  // namespace vesk_sync::testing
