// The files beside a document that say whom it replicates with, and invitation lines.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "temp_dir.hpp"
#include "vesk_sync/invitation.hpp"
#include "vesk_sync/peer_book.hpp"

namespace vesk_sync {
namespace {

// Builds an endpoint address whose 32-byte key is key_byte repeated, with each string parsed as a
// transport address; the parse result is dereferenced unchecked, so every string passed must
// parse.
p2p::EndpointAddr address(std::uint8_t key_byte, std::vector<std::string> addrs) {
  std::array<std::uint8_t, 32> key{};
  key.fill(key_byte);
  p2p::EndpointAddr out{p2p::EndpointId(key), {}};
  for (const std::string& a : addrs) out.addrs.push_back(*p2p::parse_transport_addr(a));
  return out;
}

// Keeps only the permission bits (st_mode masked with 0777), so 0600 means read and write for the
// owner and nothing for group or others; a failing stat is a test failure and leaves the zeroed
// struct, giving 0.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(Invitation, ALineRoundTripsAndMalformedLinesSayWhatIsWrong) {
  Invitation invitation{address(0xab, {"192.168.1.5:41234", "[::1]:41234"}), {}};
  invitation.secret.fill(0x3c);
  const std::string line = invitation_line(invitation);
  // Repeats a two-character hex pair n times: 16 pairs of "3c" spell the secret filled with 0x3c,
  // and 32 pairs of "ab" spell the 32-byte key.
  auto twice = [](const char* pair, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += pair;
    return out;
  };
  // The prefix, the secret in hex, the key in hex and the comma-joined addresses are separated by
  // @; the IPv6 address keeps its brackets.
  EXPECT_EQ(line, "vesk-invite:" + twice("3c", 16) + "@" + twice("ab", 32) +
                      "@192.168.1.5:41234,[::1]:41234");
  std::string error;
  // Leading spaces and a trailing newline show the parser accepts a line with surrounding
  // whitespace, as a pasted one would have.
  std::optional<Invitation> back = parse_invitation("  " + line + "\n", error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(back->inviter, invitation.inviter);
  EXPECT_EQ(back->secret, invitation.secret);

  // 32 and 64 characters are the hex lengths of the 16-byte secret and the 32-byte key, so each
  // case below breaks one part while the rest stays well-formed.
  const std::string secret(32, 'a');
  const std::string key(64, 'b');
  struct Case {
    std::string line;
    const char* reason;
  };
  // Each case pairs a malformed line with text its error must contain: wrong prefix, no address
  // part, a 30-character secret, a 65-character key, a host name, port 0, and an empty address
  // list.
  const std::vector<Case> cases = {
      {"invite:" + secret + "@" + key + "@127.0.0.1:1", "starts with"},
      {"vesk-invite:" + secret + "@" + key, "separated by @"},
      {"vesk-invite:" + secret.substr(2) + "@" + key + "@127.0.0.1:1", "secret"},
      {"vesk-invite:" + secret + "@" + key + "x@127.0.0.1:1", "key"},
      {"vesk-invite:" + secret + "@" + key + "@localhost:1", "\"localhost:1\""},
      {"vesk-invite:" + secret + "@" + key + "@127.0.0.1:0", "\"127.0.0.1:0\""},
      {"vesk-invite:" + secret + "@" + key + "@", "no address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(parse_invitation(c.line, error).has_value());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(PeerBook, PeersAreKeptBesideTheDocumentAndReadAgainWhenTheFileChanges) {
  vdoc_test::TempDir dir;
  const std::filesystem::path doc = dir.path() / "ws" / "workspace.automerge";
  PeerBook book(doc);
  // A book whose peers file does not exist yet reads as empty rather than failing.
  EXPECT_TRUE(book.peers().empty());
  std::string error;
  PeerEntry first{address(1, {"127.0.0.1:4000"}), wire::Secret{9}};
  ASSERT_TRUE(book.add_peer(first, error)) << error;
  // This peer carries no invite secret, unlike first.
  ASSERT_TRUE(book.add_peer({address(2, {"10.0.0.2:5000"}), std::nullopt}, error)) << error;
  // The same key again replaces its entry.
  first.addr.addrs = {*p2p::parse_transport_addr("127.0.0.1:4001")};
  ASSERT_TRUE(book.add_peer(first, error)) << error;
  // The peers file is the document path with ".peers" appended; the "ws" directory was never made
  // by the test, so adding a peer created it.
  EXPECT_EQ(book.peers_path(), dir.path() / "ws" / "workspace.automerge.peers");
  EXPECT_EQ(mode_of(book.peers_path()), 0600u);

  // A second book reads the file itself, so what it sees proves the entries were written, not only
  // held in memory.
  PeerBook other(doc);  // another process, say
  std::vector<PeerEntry> peers = other.peers();
  // Two entries, not three: re-adding key 1 replaced its entry in place, so it stays first and has
  // the 4001 address.
  ASSERT_EQ(peers.size(), 2u);
  EXPECT_EQ(peers[0].addr, first.addr);
  EXPECT_EQ(peers[0].invite, first.invite);
  EXPECT_FALSE(peers[1].invite.has_value());
  other.invitation_accepted(first.addr.id);
  // The first book sees the cleared invite, showing it rereads the file rather than keeping its
  // own copy.
  EXPECT_FALSE(book.peers()[0].invite.has_value());

  // Lines edited by hand: one that does not read is skipped, a removed one is no longer trusted.
  {
    // Writes three lines: peer 2 as valid JSON, a line that is not JSON, and an entry whose id is
    // far too short for a key.
    std::ofstream out(book.peers_path(), std::ios::trunc);
    out << R"({"id":")" << address(2, {}).id.to_hex() << R"(","addrs":["10.0.0.2:5000"]})"
        << "\n"
        << "not json\n"
        << R"({"id":"abc","addrs":[]})"
        << "\n";
  }
  // Key 1 is gone from the file, so it is no longer trusted even though this book added it; of the
  // three lines only peer 2 is kept.
  EXPECT_FALSE(book.trusted(first.addr.id));
  EXPECT_TRUE(book.trusted(address(2, {}).id));
  EXPECT_EQ(book.peers().size(), 1u);
}

TEST(PeerBook, AnInvitationIsTakenOnceAndTheEndpointKeyIsKept) {
  vdoc_test::TempDir dir;
  const std::filesystem::path doc = dir.path() / "workspace.automerge";
  PeerBook book(doc);
  std::string error;
  EXPECT_FALSE(book.has_invitations());
  // Each invitation gets a fresh secret, kept in a ".invitations" file with mode 0600.
  std::optional<wire::Secret> one = book.new_invitation(error);
  std::optional<wire::Secret> two = book.new_invitation(error);
  ASSERT_TRUE(one && two) << error;
  EXPECT_NE(*one, *two);
  EXPECT_EQ(mode_of(dir.path() / "workspace.automerge.invitations"), 0600u);
  // Using a secret consumes it: a second use fails, and so does a secret differing in one bit.
  EXPECT_TRUE(book.use_invitation(*one));
  EXPECT_FALSE(book.use_invitation(*one));
  wire::Secret guess = *two;
  guess[15] ^= 1;
  EXPECT_FALSE(book.use_invitation(guess));
  // A fresh book on the same document can use the second secret, so invitations live in the file;
  // once both are used none remain.
  EXPECT_TRUE(PeerBook(doc).use_invitation(*two));
  EXPECT_FALSE(book.has_invitations());

  // The first call creates the settings: port 0 and a PEM private key, stored in ".endpoint" with
  // mode 0600.
  std::optional<EndpointSettings> made = book.endpoint_settings(error);
  ASSERT_TRUE(made.has_value()) << error;
  EXPECT_EQ(made->port, 0);
  EXPECT_NE(made->key_pem.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(mode_of(dir.path() / "workspace.automerge.endpoint"), 0600u);
  // The saved port is kept beside the key: a new book reads back the same key and port 41234.
  ASSERT_TRUE(book.save_port(41234, error)) << error;
  std::optional<EndpointSettings> again = PeerBook(doc).endpoint_settings(error);
  ASSERT_TRUE(again.has_value()) << error;
  EXPECT_EQ(again->key_pem, made->key_pem);
  EXPECT_EQ(again->port, 41234);
}

}  // namespace
}  // namespace vesk_sync
