// The document store: opening a chat-sized document file and persisting one small change.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "vesk_ui/persist.hpp"
#include "vesk_ui/text_splice.hpp"

namespace {

using vesk_ui::persist::DocumentStore;
using vesk_ui::persist::PersistOptions;

// Owns a fresh, uniquely named directory under the system temp directory and deletes it, with
// everything in it, when destroyed.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "store-bench-XXXXXX").string();
    // mkdtemp fills in the six X characters in place, which is why it is handed the string's own
    // writable buffer.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload of remove_all reports failure through the code rather than throwing,
    // so the destructor cannot throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so that only one object ever removes the directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A write into the document being built cannot fail; if one does, the figures mean nothing.
crdt::ObjId must(crdt::Result<crdt::ObjId> result) {
  if (!result.ok()) std::abort();
  return result.value();
}

// Same as the overload above, for writes that return only a status.
void must(crdt::Status status) {
  if (!status.ok()) std::abort();
}

// Channels with their messages laid out as the chat program stores them: a record per channel
// and, per channel, a list of message maps with a text, reactions and an edit history.
void fill_chat_document(crdt::Document& doc, int channels, int messages_per_channel) {
  const crdt::ObjId channel_map = must(doc.put_object(crdt::ROOT, "channels", crdt::ObjType::Map));
  const crdt::ObjId messages = must(doc.put_object(crdt::ROOT, "messages", crdt::ObjType::Map));
  for (int c = 0; c < channels; ++c) {
    const std::string id = "c_" + std::to_string(c);
    const crdt::ObjId channel = must(doc.put_object(channel_map, id, crdt::ObjType::Map));
    must(doc.put(channel, "workspace", "w_main"));
    must(doc.put(channel, "name", "channel-" + std::to_string(c)));
    must(doc.put(channel, "kind", "text"));
    must(doc.put(channel, "order", std::int64_t{c}));
    const crdt::ObjId list = must(doc.put_object(messages, id, crdt::ObjType::List));
    for (int m = 0; m < messages_per_channel; ++m) {
      // Inserting at the list's current length appends, so message m sits at index m.
      const crdt::ObjId message =
          must(doc.insert_object(list, doc.length(list), crdt::ObjType::Map));
      must(doc.put(message, "id", "m_" + std::to_string(c) + "_" + std::to_string(m)));
      // Authors cycle through seven ids: message 9 is written by "u_2".
      must(doc.put(message, "author", "u_" + std::to_string(m % 7)));
      // Timestamps are one minute apart: message 2 gets 1782400120.
      must(doc.put(message, "ts", std::int64_t{1782400000 + m * 60}));
      must(doc.put(message, "parent", ""));
      must(doc.put(message, "edited", false));
      const crdt::ObjId text = must(doc.put_object(message, "text", crdt::ObjType::Text));
      must(doc.splice_text(text, 0, 0,
                           "Message " + std::to_string(m) + " in channel " + std::to_string(c) +
                               ": a line of ordinary chat text about the work at hand."));
      const crdt::ObjId reactions = must(doc.put_object(message, "reactions", crdt::ObjType::List));
      // Only every fifth message gets a reaction: m = 0, 5, 10 and so on.
      if (m % 5 == 0) {
        const crdt::ObjId reaction = must(doc.insert_object(reactions, 0, crdt::ObjType::Map));
        must(doc.put(reaction, "emoji", "👍"));
        must(doc.put(reaction, "user", "u_1"));
      }
      must(doc.put_object(message, "mentions", crdt::ObjType::List));
      must(doc.put_object(message, "history", crdt::ObjType::List));
    }
    // Commits once per channel, after all of that channel's messages are written.
    doc.commit();
  }
}

void BM_OpenChatDocument(benchmark::State& state) {
  TempDir dir;
  const auto path = dir.path() / "workspace.automerge";
  {
    DocumentStore store = vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, path);
    fill_chat_document(store.document(), 20, 2000);
    store.persist();
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  for (auto _ : state) {
    // Each iteration opens the file from scratch with a new random actor. Reading the root's
    // length keeps the open from being optimized away.
    DocumentStore store = vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, path);
    benchmark::DoNotOptimize(store.document().length(crdt::ROOT));
  }
}
BENCHMARK(BM_OpenChatDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One keystroke in a draft of the chat-sized document, then the persist the frame loop makes.
void persist_keystrokes(benchmark::State& state, bool durable) {
  TempDir dir;
  const auto path = dir.path() / "workspace.automerge";
  PersistOptions options;
  // The fsync variant passes true here. The plain keystroke variant passes false.
  options.durable = durable;
  DocumentStore store = vesk_ui::persist::open_migrating(crdt::ActorId::random(), options, path);
  fill_chat_document(store.document(), 20, 2000);
  // The first persist of the whole document happens before the loop, so iterations time only the
  // one-keystroke change.
  store.persist();
  crdt::Document& doc = store.document();
  const crdt::ObjId drafts = must(doc.put_object(crdt::ROOT, "drafts", crdt::ObjType::Map));
  const crdt::ObjId draft = must(doc.put_object(drafts, "c_3", crdt::ObjType::Text));
  std::string typed;
  for (auto _ : state) {
    // The draft grows by one letter per iteration, cycling a to z. On the 201st letter it is
    // cleared, so that splice deletes all 200 characters at once.
    typed.push_back(static_cast<char>('a' + typed.size() % 26));
    if (typed.size() > 200) typed.clear();
    must(vesk_ui::splice_text_diffed(doc, draft, typed));
    // Elsewhere a persist with no value counts as written, so a value here means the write failed
    // and the run is marked as errored.
    if (store.persist()) state.SkipWithError("persist failed");
  }
}

void BM_PersistDraftKeystroke(benchmark::State& state) {
  persist_keystrokes(state, false);
}
BENCHMARK(BM_PersistDraftKeystroke)->Unit(benchmark::kMicrosecond);

void BM_PersistDraftKeystrokeWithFsync(benchmark::State& state) {
  persist_keystrokes(state, true);
}
BENCHMARK(BM_PersistDraftKeystrokeWithFsync)->Unit(benchmark::kMicrosecond);

}  // namespace
