// The window on a workspace of 1,000 to 100,000 messages, all in the open conversation or spread
// over 200 others: a frame with nothing changed, a frame after one message arrived, the first
// frame after opening the large conversation, a send through the window's own input path, and the
// memory the whole window holds.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include <vesk_ui/clipboard.hpp>
#include <vesk_ui/shot_frame.hpp>

#include "app/input/activate_target.hpp"
#include "app/screenshot_scenes.hpp"
#include "doc/message_readers.hpp"
#include "window_scale_fixture.hpp"

namespace {

using chat::app::ChatApp;
using window_scale::check;

bool spread_of(const benchmark::State& state) {
  return state.range(1) != 0;
}

// The conversation that holds the fixture's messages (or, spread, the first of them).
std::string large_conversation(bool spread) {
  return window_scale::conversation_of(0, spread);
}

struct Window {
  std::unique_ptr<ChatApp> app = chat::app::screenshot_app();
  vesk_ui::ShotFrame frame{vesk_ui::shot_theme({}), {1280, 800}};
  vesk_ui::MemoryClipboard clipboard;

  Window(int count, bool spread, const std::string& conversation) {
    frame.document() = window_scale::load_workspace(count, spread);
    chat::app::apply_scene(*app, "compact");
    app->view.current_conversation = conversation;
    run_frame();
  }
  void run_frame() {
    frame.sync(*app);
    if (frame.layout(*app)) std::abort();
    frame.draw(*app);
  }
  void event(const vesk_ui::InputEvent& e) {
    vesk_ui::ToolkitCtx ctx{clipboard, std::chrono::steady_clock::now()};
    bool handled = false;
    app->handle_event(e, {}, frame.document(), 1.0, ctx, handled);
  }
};

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"messages", "spread"});
  for (int count : {1000, 10000, 100000}) {
    for (int spread : {0, 1}) b->Args({count, spread});
  }
}

// Nothing changed since the last frame: no input, no new message, nothing animating.
void BM_WindowFrameUnchanged(benchmark::State& state) {
  const bool spread = spread_of(state);
  Window window(static_cast<int>(state.range(0)), spread, window_scale::kFirstConversation);
  window.run_frame();
  for (auto _ : state) window.run_frame();
}
BENCHMARK(BM_WindowFrameUnchanged)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// One message arrived between frames from another author: in the open conversation, or
// (spread) in another conversation of the workspace.
void BM_WindowFrameAfterNewMessage(benchmark::State& state) {
  const bool spread = spread_of(state);
  Window window(static_cast<int>(state.range(0)), spread, window_scale::kFirstConversation);
  window.run_frame();
  const std::string conversation = large_conversation(spread);
  int arrived = 0;
  for (auto _ : state) {
    state.PauseTiming();
    chat::doc::NewMessage m;
    m.author = "u_jonas";
    m.ts = 1790000000 + arrived;
    m.text = "A new message, number " + std::to_string(arrived);
    chat::doc::insert_message(window.frame.document(), conversation,
                              "m_arrived_" + std::to_string(arrived++), m);
    window.frame.document().commit("SendMessage", 1790000000 + arrived);
    state.ResumeTiming();
    window.run_frame();
  }
}
BENCHMARK(BM_WindowFrameAfterNewMessage)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// A press on the large conversation in the sidebar of a window showing another one, and the
// first frame that shows it; each time in a window just opened on the file.
void BM_WindowFirstFrameAfterOpening(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool spread = spread_of(state);
  const std::string target = large_conversation(spread);
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>(count, spread, "c_random");
    state.ResumeTiming();
    chat::app::activate_target(*window->app, chat::app::hit::Channel{target},
                               window->frame.document());
    window->run_frame();
    state.PauseTiming();
    check(window->app->view.current_conversation == target, "the conversation did not open");
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowFirstFrameAfterOpening)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// Enter in the composer holding a typed text: the send command as the window runs it, up to the
// view that shows the message. The text is typed, and a frame runs, outside the timing. The
// first send after loading also indexes the document's message ids (BM_WorkspaceFirstSend in
// workspace_bench): it is made before the timing.
void BM_WindowSend(benchmark::State& state) {
  const bool spread = spread_of(state);
  Window window(static_cast<int>(state.range(0)), spread, window_scale::kFirstConversation);
  crdt::Document& doc = window.frame.document();
  const std::size_t before =
      chat::doc::top_level_message_count(doc, window_scale::kFirstConversation);
  std::size_t sent = 0;
  const auto send = [&] {
    window.event(vesk_ui::TextEvent{"a new message " + std::to_string(sent)});
    window.event(vesk_ui::KeyEvent{vesk_ui::NamedKey::Enter, vesk_ui::ElementState::Pressed});
    window.event(vesk_ui::KeyEvent{vesk_ui::NamedKey::Enter, vesk_ui::ElementState::Released});
    ++sent;
    window.frame.sync(*window.app);
  };
  send();
  for (auto _ : state) {
    state.PauseTiming();
    window.event(vesk_ui::TextEvent{"a new message " + std::to_string(sent)});
    state.ResumeTiming();
    window.event(vesk_ui::KeyEvent{vesk_ui::NamedKey::Enter, vesk_ui::ElementState::Pressed});
    window.event(vesk_ui::KeyEvent{vesk_ui::NamedKey::Enter, vesk_ui::ElementState::Released});
    state.PauseTiming();
    ++sent;
    window.frame.sync(*window.app);
    state.ResumeTiming();
  }
  check(chat::doc::top_level_message_count(doc, window_scale::kFirstConversation) == before + sent,
        "a send did not reach the document");
}
BENCHMARK(BM_WindowSend)
    ->Apply(sizes)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

std::size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap the whole window holds (document, view, caches, text renderer, image) once it has drawn
// the open conversation, scrolled to its oldest message and back, and a few frames more.
void BM_WindowMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool spread = spread_of(state);
  window_scale::workspace_file(count, spread);  // built outside the measurement
  malloc_trim(0);
  const std::size_t before = heap_in_use();
  auto window = std::make_unique<Window>(count, spread, window_scale::kFirstConversation);
  window->app->scroll_offset = 1e12;
  window->app->follow_latest = false;
  window->run_frame();
  window->app->scroll_offset = 0;
  window->app->follow_latest = true;
  for (int i = 0; i < 3; ++i) window->run_frame();
  const std::size_t held = heap_in_use() - before;
  for (auto _ : state) benchmark::DoNotOptimize(held);
  state.counters["window_MiB"] = static_cast<double>(held) / (1024.0 * 1024.0);
  state.counters["bytes_per_message"] = static_cast<double>(held) / count;
}
BENCHMARK(BM_WindowMemory)->Apply(sizes)->Iterations(1);

}  // namespace
