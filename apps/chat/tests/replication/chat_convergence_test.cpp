// The chat document replicated by the toolkit between two document stores in one process over
// loopback: written concurrently on both sides with the program's own writers (messages,
// reactions, a rename, joining a call), both copies read the same chat, and both files keep it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "doc/call_writers.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/readers.hpp"
#include "doc/seeds.hpp"
#include "doc/structure_writers.hpp"
#include "temp_dir.hpp"
#include "vesk_ui/launch_replication.hpp"
#include "vesk_ui/persist.hpp"

namespace chat {
namespace {

using namespace std::chrono_literals;

// One copy of the program's document: its file, its store and its replication.
struct ChatCopy {
  // dir is declared before store, so the temporary directory exists when document() is called in
  // store's initializer. Each copy opens its file with a fresh random actor id, so the two sides
  // write as distinct actors.
  ChatCopy()
      : store(vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, document())),
        replica(store) {}
  std::filesystem::path document() const { return dir.path() / "workspace.automerge"; }
  crdt::Document& doc() { return store.document(); }

  void start() {
    vesk_sync::ReplicationOptions options;
    options.network.endpoint.bind_addr = p2p::TransportAddr(asio::ip::make_address("127.0.0.1"), 0);
    // The short backoff and tick cut the waits between connection attempts and replication rounds.
    options.network.min_backoff = 50ms;
    options.network.tick = 20ms;
    // start returns either the replicator or an error string; the assertion prints the string when
    // there is no replicator.
    auto started = vesk_sync::Replicator::start(replica, document(), options);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<vesk_sync::Replicator>>(started))
        << std::get<std::string>(started);
    replicator = std::move(std::get<std::unique_ptr<vesk_sync::Replicator>>(started));
  }

  vesk_ui::testing::TempDir dir;
  vesk_ui::persist::DocumentStore store;
  vesk_ui::StoreReplica replica;
  std::unique_ptr<vesk_sync::Replicator> replicator;
};

// Both replicators are drained in turn and the condition is checked after each round. The loop
// gives up after 15 s and sleeps 2 ms between rounds rather than spinning.
bool pump_until(ChatCopy& a, ChatCopy& b, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    a.replicator->drain();
    b.replicator->drain();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

doc::NewMessage message(const std::string& author, const std::string& text, std::int64_t ts) {
  doc::NewMessage m;
  m.author = author;
  m.text = text;
  m.ts = ts;
  return m;
}

// An unknown channel id gives an empty name.
std::string channel_name(const crdt::Document& d, std::string_view id) {
  for (const doc::Channel& c : doc::list_channels(d)) {
    if (c.id == id) return c.name;
  }
  return "";
}

TEST(ChatReplication, ConcurrentChatEditsOnTwoStoresConvergeToTheSameChatAndFiles) {
  ChatCopy a, b;
  doc::seed_default_workspace(a.doc(), "u_ana", "Ana", "AN");
  doc::insert_message(a.doc(), "c_general", "m_first", message("u_ana", "welcome", 100));
  a.store.persist();
  a.start();
  std::string error;
  // invite returns a line the other copy joins with, or nothing with error filled in.
  std::optional<std::string> line = a.replicator->invite(error);
  ASSERT_TRUE(line.has_value()) << error;
  ASSERT_TRUE(vesk_sync::Replicator::join(b.document(), *line, error)) << error;
  b.start();
  // Both sides start writing only once b holds the seeded workspace.
  ASSERT_TRUE(pump_until(a, b, [&] { return doc::is_seeded(b.doc()); }));

  // Both write before either hears of the other.
  for (int i = 0; i < 30; ++i) {
    doc::insert_message_with_new_id(a.doc(), "c_general",
                                    message("u_ana", "from ana " + std::to_string(i), 200 + i));
  }
  doc::put_reaction(a.doc(), "c_general", "m_first", "\U0001F44D", "u_ana");
  doc::rename_channel(a.doc(), "c_general", "announcements");
  doc::join_call(a.doc(), "c_lounge", "u_ana");
  for (int i = 0; i < 20; ++i) {
    doc::insert_message_with_new_id(b.doc(), "c_general",
                                    message("u_ben", "from ben " + std::to_string(i), 210 + i));
  }
  doc::put_reaction(b.doc(), "c_general", "m_first", "\U0001F389", "u_ben");
  doc::rename_channel(b.doc(), "c_general", "news");
  doc::join_call(b.doc(), "c_lounge", "u_ben");
  doc::set_call_ticket(b.doc(), "c_lounge", "u_ben", R"({"id":"ben","addrs":[]})");

  // Equal heads mean both stores hold the same set of changes.
  ASSERT_TRUE(pump_until(a, b, [&] { return a.doc().get_heads() == b.doc().get_heads(); }));
  const std::vector<doc::ChatMessage> messages = doc::load_messages(a.doc(), "c_general");
  EXPECT_EQ(messages, doc::load_messages(b.doc(), "c_general"));
  // One seeded message plus 30 from a and 20 from b makes 51, so no concurrent insert is lost.
  EXPECT_EQ(messages.size(), 51u);
  const auto first = std::find_if(messages.begin(), messages.end(),
                                  [](const doc::ChatMessage& m) { return m.id == "m_first"; });
  ASSERT_NE(first, messages.end());
  // Each user's reaction on m_first survives the concurrent writes.
  EXPECT_EQ(first->reactions.size(), 2u);
  const std::string name = channel_name(a.doc(), "c_general");
  // The concurrent renames settle on one of the two names, and both copies show the same one.
  EXPECT_TRUE(name == "announcements" || name == "news") << name;
  EXPECT_EQ(channel_name(b.doc(), "c_general"), name);
  const std::vector<doc::CallParticipant> call = doc::list_call_participants(a.doc(), "c_lounge");
  EXPECT_EQ(call, doc::list_call_participants(b.doc(), "c_lounge"));
  ASSERT_EQ(call.size(), 2u);
  const auto ben = std::find_if(call.begin(), call.end(),
                                [](const doc::CallParticipant& p) { return p.user == "u_ben"; });
  ASSERT_NE(ben, call.end());
  EXPECT_EQ(ben->ticket, R"({"id":"ben","addrs":[]})") << "the call ticket travels";

  // Each file holds what its store shows, remote changes included.
  const std::vector<crdt::ChangeHash> heads = a.doc().get_heads();
  // For each copy the replicator is stopped and the store is replaced by one with no file. The
  // file is then reopened from disk, and its heads and messages must match what was seen live.
  for (ChatCopy* copy : {&a, &b}) {
    copy->replicator.reset();
    const std::filesystem::path path = copy->document();
    copy->store = vesk_ui::persist::open(crdt::ActorId::random(), {});  // releases the file
    vesk_ui::persist::DocumentStore again =
        vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, path);
    EXPECT_EQ(again.document().get_heads(), heads);
    EXPECT_EQ(doc::load_messages(again.document(), "c_general"), messages);
  }
}

}  // namespace
}  // namespace chat
