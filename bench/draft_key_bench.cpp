// One key press in a draft of 64 KiB, the largest a message may be, as the window's main thread
// handles it end to end: the window's key handling (the text input takes the key, the draft is
// written into the document, the view is read again), the frame that follows (sync, layout,
// drawing of the whole window) and the persist of the change to the document file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include <vesk_ui/launch_frame.hpp>
#include <vesk_ui/persist.hpp>
#include <vesk_ui/shot_frame.hpp>

#include "app/draft_keys.hpp"
#include "app/screenshot_scenes.hpp"
#include "doc/admission.hpp"
#include "doc/people.hpp"

#include "draft_text.hpp"

namespace {

struct TempFile {
  TempFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "draft-key-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path dir;
};

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// range(0): the draft's bytes; range(1): 1 persists as the program does (flushed to the disk), 0
// without the flush. The counters split the time of one press: the window's key handling, the
// frame, the persist.
void BM_KeyPressInADraftThroughTheWindow(benchmark::State& state) {
  TempFile temp;
  vesk_ui::persist::PersistOptions options;
  options.durable = state.range(1) != 0;
  vesk_ui::persist::DocumentStore store = vesk_ui::persist::open_migrating(
      crdt::ActorId::random(), options, temp.dir / "workspace.automerge");
  crdt::Document& doc = store.document();

  std::unique_ptr<chat::app::ChatApp> app = chat::app::screenshot_app();
  chat::app::apply_scene(*app, "compact");
  vesk_ui::FrameCycle cycle;
  vesk_ui::TextRenderer text;
  vesk_ui::Scene scene(1280, 800);
  const vesk_ui::Theme theme = vesk_ui::shot_theme({});
  const vesk_ui::PresenceCtx presence;
  const vesk_ui::PermissionContext permissions = vesk_ui::PermissionContext::permissive();
  vesk_ui::MemoryClipboard clipboard;
  vesk_ui::ToolkitCtx ctx{clipboard, std::chrono::steady_clock::now()};
  auto frame = [&] {
    cycle.sync(*app, doc);
    if (cycle.layout(*app, {1280, 800})) std::abort();
    vesk_ui::DrawCtx draw{vesk_ui::Affine::identity(), 1.0, std::chrono::steady_clock::now()};
    cycle.draw(*app, scene, text, theme, draw, presence, permissions);
    cycle.finish(*app);
  };

  frame();  // seeds the demo content
  const std::string key = chat::app::composer_draft_key(*app);
  chat::doc::set_draft_text(doc, key, bench::draft_of(static_cast<std::size_t>(state.range(0))));
  frame();  // the draft as it was opened: laid out once, whole
  store.persist();
  const std::size_t start = chat::doc::draft_text(doc, key).size();

  // Types one character and takes it back again, so the draft stays at its size.
  std::uint64_t presses = 0;
  Clock::duration keys{}, frames{}, persists{};
  for (auto _ : state) {
    bool handled = false;
    const Clock::time_point t0 = Clock::now();
    if (presses++ % 2 == 0) {
      app->handle_event(vesk_ui::TextEvent{"x"}, {}, doc, 1.0, ctx, handled);
    } else {
      app->handle_event(
          vesk_ui::KeyEvent{vesk_ui::NamedKey::Backspace, vesk_ui::ElementState::Pressed}, {}, doc,
          1.0, ctx, handled);
    }
    const Clock::time_point t1 = Clock::now();
    frame();
    const Clock::time_point t2 = Clock::now();
    if (store.persist()) std::abort();
    keys += t1 - t0;
    frames += t2 - t1;
    persists += Clock::now() - t2;
  }
  // Every press went through the document: the draft ends as long as it started, or one longer.
  const std::size_t end = chat::doc::draft_text(doc, key).size();
  if (end != start + presses % 2) {
    state.SkipWithError("the key presses did not reach the draft");
  }
  const double n = static_cast<double>(std::max<std::uint64_t>(presses, 1));
  state.counters["key_ms"] = ms(keys) / n;
  state.counters["frame_ms"] = ms(frames) / n;
  state.counters["persist_ms"] = ms(persists) / n;
}
BENCHMARK(BM_KeyPressInADraftThroughTheWindow)
    ->ArgNames({"draft_bytes", "flushed"})
    ->Args({64, 1})
    ->Args({chat::doc::kMaxMessageTextBytes - 64, 1})
    ->Args({chat::doc::kMaxMessageTextBytes - 64, 0})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

}  // namespace
