// A workspace of 1,000 to 100,000 messages, all in one conversation or spread over 200: how
// long its file takes to load, how much memory the document holds, what a send and the
// top-level count cost at that size.
//
// The messages are written the way the message writer stores them, one change each, without
// the writer's id check (which walked every message before it was indexed, making a large
// fixture quadratic to build); the first run checks that both write the same records.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "actions/apply.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/structure_writers.hpp"

namespace {

using namespace chat::doc;

constexpr int kSpreadConversations = 200;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "workspace bench: %s\n", what);
    std::abort();
  }
}

std::string channel_name(int conversation) {
  return "c_" + std::to_string(conversation);
}

NewMessage message_number(int i) {
  const char* authors[] = {"u_maya", "u_jonas", "u_priya", "u_me"};
  NewMessage m;
  m.author = authors[(i / 3) % 4];
  m.ts = 1782400000 + 60 * i;
  m.text = "Message " + std::to_string(i) +
           (i % 5 == 0 ? ": a longer note about the tile grid, the call dock and the way the "
                         "filmstrip wraps when the window gets narrow."
                       : " - short.");
  if (i % 5 == 4) m.parent = "m_" + std::to_string(i - 1);
  return m;
}

// The layout insert_message writes for a message without reactions, mentions or history.
void write_unchecked(crdt::Document& doc, const crdt::ObjId& list, const std::string& id,
                     const NewMessage& message) {
  crdt::ObjId m = *doc.insert_object(list, doc.length(list), crdt::ObjType::Map);
  bool ok = doc.put(m, "id", id).ok() && doc.put(m, "author", message.author).ok() &&
            doc.put(m, "ts", message.ts).ok() &&
            doc.put(m, "parent", message.parent.value_or(std::string())).ok() &&
            doc.put(m, "edited", message.edited).ok();
  crdt::ObjId text = *doc.put_object(m, "text", crdt::ObjType::Text);
  ok = ok && doc.splice_text(text, 0, 0, message.text).ok();
  ok = ok && doc.put_object(m, "reactions", crdt::ObjType::List).ok() &&
       doc.put_object(m, "mentions", crdt::ObjType::List).ok() &&
       doc.put_object(m, "history", crdt::ObjType::List).ok();
  check(ok, "a write failed");
}

crdt::ObjId channel_list(crdt::Document& doc, const std::string& channel) {
  auto messages = doc.get(crdt::ROOT, "messages");
  if (!messages)
    messages.emplace(crdt::ScalarValue(),
                     *doc.put_object(crdt::ROOT, "messages", crdt::ObjType::Map));
  if (auto list = doc.get(messages->second, channel)) return list->second;
  return *doc.put_object(messages->second, channel, crdt::ObjType::List);
}

crdt::Document build(int count, int conversations) {
  crdt::Document doc;
  std::vector<crdt::ObjId> lists;
  for (int c = 0; c < conversations; ++c) {
    put_channel(doc, channel_name(c), "ws", "", "conversation " + std::to_string(c), "",
                ChannelKind::Text, static_cast<std::uint32_t>(c));
    lists.push_back(channel_list(doc, channel_name(c)));
  }
  doc.commit({}, 1782400000);
  for (int i = 0; i < count; ++i) {
    write_unchecked(doc, lists[static_cast<std::size_t>(i % conversations)],
                    "m_" + std::to_string(i), message_number(i));
    doc.commit({}, 1782400000 + i);
  }
  return doc;
}

// The fixture's writer and insert_message must store the same records.
void check_writer_once() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  crdt::Document written, inserted;
  for (crdt::Document* doc : {&written, &inserted}) {
    put_channel(*doc, "c_0", "ws", "", "conversation 0", "", ChannelKind::Text, 0);
  }
  crdt::ObjId list = channel_list(written, "c_0");
  for (int i = 0; i < 20; ++i) {
    write_unchecked(written, list, "m_" + std::to_string(i), message_number(i));
    insert_message(inserted, "c_0", "m_" + std::to_string(i), message_number(i));
  }
  check(load_messages(written, "c_0") == load_messages(inserted, "c_0"),
        "the fixture's messages differ from insert_message's");
}

std::size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct Workspace {
  crdt::Bytes file;
  std::size_t built_bytes = 0;   // the document as built by its writes
  std::size_t loaded_bytes = 0;  // the same document loaded from its file
};

const Workspace& workspace(int count, int conversations) {
  static std::map<std::pair<int, int>, std::unique_ptr<Workspace>> made;
  auto& slot = made[{count, conversations}];
  if (slot) return *slot;
  check_writer_once();
  slot = std::make_unique<Workspace>();
  std::size_t before = heap_in_use();
  {
    auto doc = std::make_unique<crdt::Document>(build(count, conversations));
    slot->built_bytes = heap_in_use() - before;
    slot->file = doc->save();
  }
  before = heap_in_use();
  auto loaded = crdt::Document::load(slot->file);
  check(loaded.ok(), "the saved workspace does not load");
  slot->loaded_bytes = heap_in_use() - before;
  return *slot;
}

int conversations_of(const benchmark::State& state) {
  return state.range(1) == 0 ? 1 : kSpreadConversations;
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"messages", "spread"});
  for (int count : {1000, 10000, 100000}) {
    for (int spread : {0, 1}) b->Args({count, spread});
  }
}

void BM_WorkspaceLoad(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Workspace& w = workspace(count, conversations_of(state));
  for (auto _ : state) {
    auto doc = crdt::Document::load(w.file);
    check(doc.ok(), "load failed");
    benchmark::DoNotOptimize(doc->length(crdt::ROOT));
  }
  state.counters["file_bytes"] = static_cast<double>(w.file.size());
}
BENCHMARK(BM_WorkspaceLoad)->Apply(sizes)->Unit(benchmark::kMillisecond);

// Heap bytes the document holds, per message: built by its writes, and loaded from its file.
void BM_WorkspaceMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Workspace& w = workspace(count, conversations_of(state));
  for (auto _ : state) benchmark::DoNotOptimize(w.loaded_bytes);
  state.counters["built_bytes_per_message"] = static_cast<double>(w.built_bytes) / count;
  state.counters["loaded_bytes_per_message"] = static_cast<double>(w.loaded_bytes) / count;
  state.counters["loaded_MiB"] = static_cast<double>(w.loaded_bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WorkspaceMemory)->Apply(sizes)->Iterations(1);

// A send as the window makes it: the pending writes committed, the action applied through the
// admission check, its change committed.
void BM_WorkspaceSend(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int conversations = conversations_of(state);
  auto loaded = crdt::Document::load(workspace(count, conversations).file);
  check(loaded.ok(), "load failed");
  crdt::Document& doc = *loaded;
  chat::actions::ChatAction::SendMessage send;
  send.author = "u_me";
  send.text = "a new message";
  int sent = 0;
  for (auto _ : state) {
    send.channel = channel_name(sent % conversations);
    send.id = "m_new_" + std::to_string(sent);
    send.ts = 1790000000 + sent;
    doc.commit();
    check(chat::actions::apply_chat_action(chat::actions::ChatAction{send}, doc).ok(),
          "the send was not applied");
    doc.commit("SendMessage", 1790000000 + sent);
    ++sent;
  }
  check(top_level_message_count(doc, channel_name(0)) > 0, "nothing was sent");
}
BENCHMARK(BM_WorkspaceSend)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// The first send after a load: the document indexes every message id once, on the first
// lookup.
void BM_WorkspaceFirstSend(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int conversations = conversations_of(state);
  const Workspace& w = workspace(count, conversations);
  chat::actions::ChatAction::SendMessage send;
  send.author = "u_me";
  send.text = "a new message";
  send.channel = channel_name(0);
  send.id = "m_first";
  send.ts = 1790000000;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = crdt::Document::load(w.file);
    check(doc.ok(), "load failed");
    state.ResumeTiming();
    doc->commit();
    check(chat::actions::apply_chat_action(chat::actions::ChatAction{send}, *doc).ok(),
          "the send was not applied");
    doc->commit("SendMessage", 1790000000);
    state.PauseTiming();
    doc = crdt::Error{};  // freed outside the timing
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WorkspaceFirstSend)->Apply(sizes)->Unit(benchmark::kMicrosecond);

// The inputs of a conversation's unread badge: its top-level count and the user's read count.
void BM_WorkspaceTopLevelCount(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto loaded = crdt::Document::load(workspace(count, conversations_of(state)).file);
  check(loaded.ok(), "load failed");
  std::size_t top_level = 0;
  for (auto _ : state) {
    top_level = top_level_message_count(*loaded, channel_name(0));
    benchmark::DoNotOptimize(top_level);
    benchmark::DoNotOptimize(unread_count(*loaded, channel_name(0), "u_me"));
  }
  state.counters["top_level"] = static_cast<double>(top_level);
}
BENCHMARK(BM_WorkspaceTopLevelCount)->Apply(sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
