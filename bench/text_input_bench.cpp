// One key press in a long draft, as a frame handles it: the text input takes the character,
// the window measures the draft to size the composer, and the input draws itself.
#include <benchmark/benchmark.h>

#include <string>

#include <vesk_ui/scene.hpp>
#include <vesk_ui/text_input.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>

#include "draft_text.hpp"

namespace {

using namespace vesk_ui;

// range(0): draft bytes; range(1): 0 types at the end, 1 in the middle.
void BM_KeyPressInALongDraft(benchmark::State& state) {
  const Rect box{0, 0, 900, 200};  // the composer's text box
  TextInput input = TextInput::local();
  input.set_multiline(true);
  input.apply_layout_external(box);
  input.set_focused(true);
  const std::string draft = bench::draft_of(static_cast<std::size_t>(state.range(0)));
  input.set_text_with_cursor(draft, state.range(1) == 0 ? draft.size() : draft.size() / 2);
  TextRenderer renderer;
  Scene scene{900, 200};
  const Theme theme = Theme::dark();
  MemoryClipboard clipboard;
  ToolkitCtx ctx{clipboard, {}};
  auto frame = [&] {
    // The window sizes the composer from the draft, wrapped a little narrower than the input.
    benchmark::DoNotOptimize(renderer.measure(input.text(), 15, 0, box.width() - 22).height);
    DrawCtx draw{Affine::identity(), 1.0, {}};
    input.draw(scene, renderer, theme, draw);
  };
  frame();  // the draft as it was opened: laid out once, whole
  const std::string typed = "note to self: call the team at three about the build ";
  std::size_t key = 0;
  for (auto _ : state) {
    input.handle_event(TextEvent{typed.substr(key++ % typed.size(), 1)}, {}, 1.0, ctx);
    benchmark::DoNotOptimize(input.take_dirty());
    frame();
  }
}
BENCHMARK(BM_KeyPressInALongDraft)
    ->ArgsProduct({{64 << 10, 1 << 20}, {0, 1}})
    ->ArgNames({"bytes", "middle"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
