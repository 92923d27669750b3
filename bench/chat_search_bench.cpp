// The chat's search provider as the window builds it on request: entries for 100,000 messages
// of 40 conversations, the catalog and the snapshot that opens hits.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "actions/search_provider.hpp"
#include "search_corpus.hpp"

namespace {

using namespace chat;

// Holds the records build_search_catalog takes as input. text_bytes is the total size of all
// message texts, used to tell text apart from the provider's own overhead.
struct View {
  std::vector<doc::Category> categories;
  std::vector<doc::Channel> conversations;
  std::vector<doc::Workspace> workspaces;
  std::vector<doc::ChatMessage> messages;
  std::vector<doc::Person> people;
  std::size_t text_bytes = 0;
};

const View& view() {
  // Built on first use and kept for the whole process, so each benchmark pays for the corpus once
  // and outside its timing.
  static const View v = [] {
    View out;
    out.workspaces = {{"ws", "Acme Design", "AD", 0, 0}};
    out.categories = {{"cat", "ws", "Channels", 0, false}};
    for (int i = 0; i < 40; ++i) {
      doc::Channel c;
      c.id = "c_" + std::to_string(i);
      c.workspace = "ws";
      c.category = "cat";
      c.name = "channel-" + std::to_string(i);
      c.order = static_cast<std::uint32_t>(i);
      out.conversations.push_back(c);
    }
    for (int i = 0; i < 50; ++i) {
      out.people.push_back({"u_" + std::to_string(i), "Person " + std::to_string(i), "P", 0, false,
                            doc::PresenceStatus::Online});
    }
    std::vector<search_bench::CorpusMessage> corpus = search_bench::corpus(100000);
    // One conversation after the other, as the view keeps them.
    std::stable_sort(corpus.begin(), corpus.end(),
                     [](const auto& a, const auto& b) { return a.channel < b.channel; });
    for (const auto& m : corpus) {
      doc::ChatMessage record;
      record.channel = m.channel;
      record.id = m.id;
      record.author = m.author;
      record.ts = m.ts;
      record.text = m.text;
      out.text_bytes += m.text.size();
      out.messages.push_back(std::move(record));
    }
    return out;
  }();
  return v;
}

// Reports the bytes in use from glibc's allocator: uordblks counts allocated arena space and
// hblkhd counts space in directly mapped blocks.
std::size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

actions::ChatSearchProvider build() {
  const View& v = view();
  return actions::build_search_catalog(v.categories, v.conversations, v.workspaces, v.messages,
                                       v.people);
}

void BM_chat_search_provider_100k(benchmark::State& state) {
  (void)view();
  for (auto _ : state) benchmark::DoNotOptimize(build());
  // One more build after the timed loop measures what a living provider holds on the heap.
  std::size_t before = heap_in_use();
  actions::ChatSearchProvider provider = build();
  double held = static_cast<double>(heap_in_use() - before);
  double text = static_cast<double>(view().text_bytes);
  double count = static_cast<double>(view().messages.size());
  // Heap growth minus message text, per message: 30,000,000 bytes held with 10,000,000 bytes of
  // text over 100,000 messages gives 200.
  state.counters["provider_over_text_per_msg"] = (held - text) / count;
  state.counters["catalog_counted_per_msg"] = static_cast<double>(provider.stats()->bytes) / count;
}
BENCHMARK(BM_chat_search_provider_100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_chat_search_hit_actions_100k(benchmark::State& state) {
  // Built once. The address names the view's last message, which is the last one of the last
  // conversation after the sort.
  static const actions::ChatSearchProvider provider = build();
  const std::string address = "chat.message:" + view().messages.back().id;
  for (auto _ : state) benchmark::DoNotOptimize(provider.actions_for_hit(address));
}
BENCHMARK(BM_chat_search_hit_actions_100k)->Unit(benchmark::kMicrosecond);

}  // namespace
