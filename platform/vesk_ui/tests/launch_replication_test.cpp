// --invite and --join through the launcher, without a window: the inviter's line, and a joiner
// whose empty document takes the inviter's workspace before its window would open.

#include <gtest/gtest.h>

#include <sstream>
#include <stop_token>
#include <thread>

#include "temp_dir.hpp"
#include "vesk_sync/peer_book.hpp"
#include "vesk_ui/launch.hpp"
#include "vesk_ui/launch_replication.hpp"

namespace vesk_ui {
namespace {

using testing::TempDir;

struct RunResult {
  int status;
  std::string out, err;
};

// A program whose document lives at `document` and which has no window.
RunResult run_with_document(const std::filesystem::path& document, std::vector<std::string> args) {
  LaunchDescription d;
  d.open_state = [&](crdt::ActorId actor, persist::PersistOptions options) {
    return persist::open_migrating(std::move(actor), options, document);
  };
  std::ostringstream out, err;
  int status = launch::run(d, "probe", args, out, err);
  return {status, out.str(), err.str()};
}

TEST(LaunchReplication, InviteThenJoinBringsTheInvitersWorkspaceIntoTheJoinersFile) {
  TempDir inviter_dir, joiner_dir;
  const std::filesystem::path inviter_doc = inviter_dir.path() / "workspace.automerge";
  const std::filesystem::path joiner_doc = joiner_dir.path() / "workspace.automerge";

  RunResult invited = run_with_document(inviter_doc, {"--invite"});
  EXPECT_EQ(invited.status, 1) << "the probe has no window";
  EXPECT_NE(invited.err.find("has no window"), std::string::npos) << invited.err;
  ASSERT_EQ(invited.out.rfind("vesk-invite:", 0), 0u) << invited.out;
  const std::string line = invited.out.substr(0, invited.out.find('\n'));
  EXPECT_TRUE(vesk_sync::PeerBook(inviter_doc).has_invitations());

  // The inviter runs again, with something in its document, its loop on a thread of its own.
  persist::DocumentStore inviter =
      persist::open_migrating(crdt::ActorId::random(), {}, inviter_doc);
  ASSERT_TRUE(inviter.document().put(crdt::ROOT, "workspace", "shared"));
  inviter.persist();
  StoreReplica replica(inviter);
  auto started = vesk_sync::Replicator::start(replica, inviter_doc, {});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<vesk_sync::Replicator>>(started))
      << std::get<std::string>(started);
  auto& replicator = std::get<std::unique_ptr<vesk_sync::Replicator>>(started);
  std::jthread loop([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      replicator->drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  RunResult joined = run_with_document(joiner_doc, {"--join", line});
  loop.request_stop();
  loop.join();
  EXPECT_EQ(joined.status, 1) << joined.err;
  EXPECT_NE(joined.err.find("joining the peers' workspace"), std::string::npos) << joined.err;
  EXPECT_EQ(joined.err.find("no peer answered"), std::string::npos) << joined.err;

  persist::DocumentStore kept = persist::open_migrating(crdt::ActorId::random(), {}, joiner_doc);
  auto value = kept.document().get(crdt::ROOT, "workspace");
  ASSERT_TRUE(value.has_value()) << "the joiner's file holds the inviter's document";
  EXPECT_EQ(*value->first.scalar(), crdt::ScalarValue("shared"));
  EXPECT_FALSE(vesk_sync::PeerBook(inviter_doc).has_invitations()) << "the invitation is used";
  EXPECT_EQ(vesk_sync::PeerBook(inviter_doc).peers().size(), 1u);
}

TEST(LaunchReplication, JoiningNeedsAValidLineAndADocumentFile) {
  TempDir dir;
  RunResult bad = run_with_document(dir.path() / "workspace.automerge", {"--join", "hello"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("cannot join: an invitation starts with"), std::string::npos) << bad.err;

  LaunchDescription in_memory;  // the toolkit's default store: no file
  std::ostringstream out, err;
  EXPECT_EQ(launch::run(in_memory, "probe", std::vector<std::string>{"--invite"}, out, err), 1);
  EXPECT_NE(err.str().find("kept in memory only"), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vesk_ui
