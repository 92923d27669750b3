// One whole frame of the window (sync, layout, draw) into an image surface, on the demo document,
// on the demo document with a long conversation, and with both side panes open on the demo
// document and on a large workspace.

#include <benchmark/benchmark.h>

#include <string>

#include <vesk_ui/launch_frame.hpp>
#include <vesk_ui/shot_frame.hpp>

#include "app/screenshot_scenes.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_records.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"
#include "doc/structure_writers.hpp"

namespace {

using chat::app::ChatApp;

struct Window {
  std::unique_ptr<ChatApp> app = chat::app::screenshot_app();
  vesk_ui::ShotFrame frame{vesk_ui::shot_theme({}), {1280, 800}};

  // "compact" has the navigation pane alone; "people" opens the people panel beside it.
  explicit Window(std::string_view scene = "compact") {
    chat::app::apply_scene(*app, scene);
    frame.sync(*app);  // seeds the demo content
  }
  void run_frame() {
    frame.sync(*app);
    if (frame.layout(*app)) std::abort();
    frame.draw(*app);
  }
};

void add_messages(crdt::Document& doc, int count) {
  const char* authors[] = {"u_maya", "u_jonas", "u_priya", "u_me"};
  for (int i = 0; i < count; ++i) {
    chat::doc::NewMessage m;
    m.author = authors[(i / 3) % 4];
    m.ts = 1782400000 + 60 * i;
    m.text = "Message " + std::to_string(i) +
             (i % 5 == 0 ? ": a longer note about the tile grid, the call dock and the way the "
                           "filmstrip wraps when the window gets narrow."
                         : " — short.");
    chat::doc::insert_message(doc, "c_crit", "m_bench_" + std::to_string(i), m);
  }
}

void BM_DemoDocumentFrame(benchmark::State& state) {
  Window window;
  for (auto _ : state) window.run_frame();
}
BENCHMARK(BM_DemoDocumentFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The same frame with the emoji picker open over it: what its 54 emoji and the panel add.
void BM_DemoDocumentFrameEmojiPickerOpen(benchmark::State& state) {
  Window window;
  window.app->emoji_picker_open = true;
  window.app->emoji_target = "m_me2";
  window.app->emoji_anchor = {500, 120};
  window.run_frame();  // the first frame shapes the emoji once
  for (auto _ : state) window.run_frame();
}
BENCHMARK(BM_DemoDocumentFrameEmojiPickerOpen)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_TenThousandMessagesFrame(benchmark::State& state) {
  Window window;
  add_messages(window.frame.document(), 10'000);
  window.run_frame();  // the first frame shapes the rows it shows
  for (auto _ : state) window.run_frame();
}
BENCHMARK(BM_TenThousandMessagesFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

namespace {

// What reading the long conversation alone costs, of the frame above.
void BM_TenThousandMessagesRead(benchmark::State& state) {
  Window window;
  add_messages(window.frame.document(), 10'000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(chat::doc::load_messages(window.frame.document(), "c_crit"));
  }
}
BENCHMARK(BM_TenThousandMessagesRead)->Unit(benchmark::kMillisecond);

// The frame's two halves on the long conversation: the state pass, and layout with drawing.
void BM_TenThousandMessagesSync(benchmark::State& state) {
  Window window;
  add_messages(window.frame.document(), 10'000);
  for (auto _ : state) window.frame.sync(*window.app);
}
BENCHMARK(BM_TenThousandMessagesSync)->Unit(benchmark::kMillisecond);

void BM_TenThousandMessagesDraw(benchmark::State& state) {
  Window window;
  add_messages(window.frame.document(), 10'000);
  window.run_frame();
  for (auto _ : state) {
    if (window.frame.layout(*window.app)) std::abort();
    window.frame.draw(*window.app);
  }
}
BENCHMARK(BM_TenThousandMessagesDraw)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The long conversation through a frame cycle whose text renderer keeps eight times as many
// shaped texts as the default one, room for every row of the conversation: whether a cache that
// big buys a frame anything once only the rows shown are shaped.
void BM_TenThousandMessagesFrameLargeTextCache(benchmark::State& state) {
  Window window;  // seeds the demo content into its document
  add_messages(window.frame.document(), 10'000);
  vesk_ui::TextRendererOptions options;
  options.cache_entries = 8 * vesk_ui::TextRendererOptions{}.cache_entries;
  options.cache_bytes = 8 * vesk_ui::TextRendererOptions{}.cache_bytes;
  vesk_ui::TextRenderer text(options);
  vesk_ui::Scene scene(1280, 800);
  vesk_ui::FrameCycle cycle;
  const vesk_ui::Theme theme = vesk_ui::shot_theme({});
  const vesk_ui::PresenceCtx presence;
  const vesk_ui::PermissionContext permissions = vesk_ui::PermissionContext::permissive();
  auto frame = [&] {
    cycle.sync(*window.app, window.frame.document());
    if (cycle.layout(*window.app, {1280, 800})) std::abort();
    vesk_ui::DrawCtx ctx{vesk_ui::Affine::identity(), 1.0, std::chrono::steady_clock::now()};
    cycle.draw(*window.app, scene, text, theme, ctx, presence, permissions);
    cycle.finish(*window.app);
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_TenThousandMessagesFrameLargeTextCache)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Both side panes open: the navigation pane and the people panel.
void BM_DemoDocumentFrameBothPanes(benchmark::State& state) {
  Window window("people");
  window.run_frame();
  for (auto _ : state) window.run_frame();
}
BENCHMARK(BM_DemoDocumentFrameBothPanes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The demo workspace grown to 500 conversations in 50 categories, with 200 people who each
// wrote in one of them.
void grow_workspace(crdt::Document& doc) {
  for (int c = 0; c < 50; ++c) {
    const std::string category = "cat_bench_" + std::to_string(c);
    chat::doc::put_category(doc, category, "ws_acme", "Bench group " + std::to_string(c),
                            static_cast<std::uint32_t>(10 + c));
    for (int k = 0; k < 10; ++k) {
      const int n = c * 10 + k;
      chat::doc::put_channel(doc, "c_bench_" + std::to_string(n), "ws_acme", category,
                             "bench-conversation-" + std::to_string(n), "",
                             chat::doc::ChannelKind::Text, static_cast<std::uint32_t>(k));
    }
  }
  for (int p = 0; p < 200; ++p) {
    const std::string id = "u_bench_" + std::to_string(p);
    chat::doc::put_person(doc, id, "Bench Person " + std::to_string(p), "BP", p,
                          static_cast<chat::doc::PresenceStatus>(p % 4));
    chat::doc::NewMessage m;
    m.author = id;
    m.ts = 1782400000 + p;
    m.text = "checking in";
    chat::doc::insert_message(doc, "c_bench_" + std::to_string(p * 2),
                              "m_bench_p" + std::to_string(p), m);
  }
}

// The large workspace with both panes open.
struct LargeWindow : Window {
  LargeWindow() : Window("people") {
    grow_workspace(frame.document());
    run_frame();
    if (app->view.workspace_people.size() < 200) std::abort();
  }
};

void BM_LargeWorkspaceFrameBothPanes(benchmark::State& state) {
  LargeWindow window;
  for (auto _ : state) window.run_frame();
}
BENCHMARK(BM_LargeWorkspaceFrameBothPanes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// Its two halves: the view rebuilt from the document, and layout with drawing.
void BM_LargeWorkspaceSync(benchmark::State& state) {
  LargeWindow window;
  for (auto _ : state) window.frame.sync(*window.app);
}
BENCHMARK(BM_LargeWorkspaceSync)->Unit(benchmark::kMillisecond);

void BM_LargeWorkspaceDraw(benchmark::State& state) {
  LargeWindow window;
  for (auto _ : state) {
    if (window.frame.layout(*window.app)) std::abort();
    window.frame.draw(*window.app);
  }
}
BENCHMARK(BM_LargeWorkspaceDraw)->Unit(benchmark::kMillisecond);

}  // namespace
