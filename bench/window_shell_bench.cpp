// What the toolkit asks of the window beyond pixels: the accessibility tree of the demo window,
// and the window's part of a search-provider request for 100,000 messages (the copies it hands
// to the catalog's builder) against the build itself, which runs beside the window.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <vesk_ui/shot_frame.hpp>

#include "app/screenshot_scenes.hpp"
#include "app/shell/accessibility.hpp"
#include "app/shell/search_hookup.hpp"
#include "search_corpus.hpp"

namespace {

using chat::app::ChatApp;

void BM_DemoWindowAccessibilityTree(benchmark::State& state) {
  std::unique_ptr<ChatApp> app = chat::app::screenshot_app();
  vesk_ui::ShotFrame frame(vesk_ui::shot_theme({}), {1280, 800});
  frame.sync(*app);
  if (frame.layout(*app)) std::abort();
  frame.draw(*app);
  std::size_t nodes = 0;
  for (auto _ : state) {
    vesk_ui::AccessNode root = chat::app::accessibility(*app);
    nodes = root.children.size();
    benchmark::DoNotOptimize(root);
  }
  state.counters["top_level_nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_DemoWindowAccessibilityTree)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// A view of 40 conversations holding 100,000 messages, as refresh_view leaves it.
const chat::app::ChatView& large_view() {
  static const chat::app::ChatView view = [] {
    chat::app::ChatView v;
    v.workspaces = {{"ws", "Acme Design", "AD", 0, 0}};
    v.categories = {{"cat", "ws", "Channels", 0, false}};
    for (int i = 0; i < 40; ++i) {
      chat::doc::Channel c;
      c.id = "c_" + std::to_string(i);
      c.workspace = "ws";
      c.category = "cat";
      c.name = "channel-" + std::to_string(i);
      c.order = static_cast<std::uint32_t>(i);
      v.conversations.push_back(c);
    }
    for (int i = 0; i < 50; ++i) {
      v.people.push_back({"u_" + std::to_string(i), "Person " + std::to_string(i), "P", 0, false,
                          chat::doc::PresenceStatus::Online});
    }
    std::vector<search_bench::CorpusMessage> corpus = search_bench::corpus(100000);
    std::stable_sort(corpus.begin(), corpus.end(),
                     [](const auto& a, const auto& b) { return a.channel < b.channel; });
    for (const auto& m : corpus) {
      chat::doc::ChatMessage record;
      record.channel = m.channel;
      record.id = m.id;
      record.author = m.author;
      record.ts = m.ts;
      record.text = m.text;
      v.all_messages.push_back(std::move(record));
    }
    return v;
  }();
  return view;
}

// The window's share: the call returns while the catalog is still being built.
void BM_SearchProviderRequest100k(benchmark::State& state) {
  const chat::app::ChatView& view = large_view();
  for (auto _ : state) {
    std::unique_ptr<vesk_ui::SearchProvider> provider = chat::app::chat_search_provider(view);
    state.PauseTiming();
    provider.reset();  // stops the build
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SearchProviderRequest100k)->Unit(benchmark::kMillisecond)->Iterations(10);

// From the request until the catalog answers, on the builder's thread.
void BM_SearchProviderReady100k(benchmark::State& state) {
  const chat::app::ChatView& view = large_view();
  for (auto _ : state) {
    auto provider = std::make_unique<chat::app::BackgroundSearchProvider>(view);
    provider->wait_until_ready();
    state.PauseTiming();
    provider.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SearchProviderReady100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Dropping a provider whose build has just started: how long the window waits for it to stop.
void BM_SearchProviderDropWhileBuilding100k(benchmark::State& state) {
  const chat::app::ChatView& view = large_view();
  for (auto _ : state) {
    state.PauseTiming();
    auto provider = std::make_unique<chat::app::BackgroundSearchProvider>(view);
    state.ResumeTiming();
    provider.reset();
  }
}
BENCHMARK(BM_SearchProviderDropWhileBuilding100k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
