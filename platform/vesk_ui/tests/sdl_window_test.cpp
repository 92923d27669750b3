#include "vesk_ui/sdl_window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "../persist/tests/fault_support.hpp"
#include "probe_widget.hpp"
#include "temp_dir.hpp"
#include "vesk_ui/launch.hpp"
#include "vesk_ui/sdl_clipboard.hpp"
#include "window_driver.hpp"
#include "xvfb_support.hpp"

namespace vesk_ui::sdl {
namespace {

using namespace std::chrono_literals;
using testing::kProbeCircleX;
using testing::kProbeCircleY;
using testing::kProbeRedRect;
using testing::ProbeWidget;
using testing::run_tool;
using testing::ScopedEnv;
using testing::SteadyClock;
using testing::wait_until;
using testing::XClient;
using testing::XvfbServer;

constexpr const char* kTitle = "probe-window";

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::on_path("xdotool")) {
      GTEST_SKIP() << "xdotool is not installed; the window tests need it and Xvfb (CI has both)";
    }
    server_ = std::make_unique<XvfbServer>();
    if (!server_->ok()) {
      GTEST_SKIP() << "no virtual display (" << server_->problem()
                   << "); the window tests need Xvfb (CI has it)";
    }
    display_env_ = std::make_unique<ScopedEnv>("DISPLAY", server_->display());
    driver_env_ = std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", "x11");
    settings_.title = kTitle;
    settings_.width = 640;
    settings_.height = 400;
  }

  std::string drive_window(const std::function<std::string()>& open,
                           const std::function<bool()>& painted,
                           const std::function<std::string(Window, XClient&)>& drive) {
    return testing::drive_window(server_->display(), kTitle, open, painted, drive);
  }

  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run_tool(args, server_->display()).status == 0;
  }

  std::string run_driven(ProbeWidget& widget, crdt::Document& doc, const PersistFn& persist,
                         WindowRun& run,
                         const std::function<std::string(Window, XClient&)>& drive) {
    return drive_window(
        [&] {
          std::optional<WindowError> error = run_window(settings_, widget, doc, persist, &run);
          return error ? error->message : std::string();
        },
        [&] { return widget.draws > 0; }, drive);
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ScopedEnv> display_env_;
  std::unique_ptr<ScopedEnv> driver_env_;
  WindowSettings settings_;
};

std::int64_t stored_presses(const crdt::Document& doc) {
  auto got = doc.get(crdt::ROOT, "key_presses");
  if (!got || !got->first.scalar()) return -1;
  const auto* v = std::get_if<std::int64_t>(&got->first.scalar()->content);
  return v ? *v : -1;
}

TEST_F(SdlWindowTest, OpensTakesAKeyAndAClickThenClosesAfterPersisting) {
  ProbeWidget widget;
  crdt::Document doc;
  std::vector<std::int64_t> persisted;  // the stored count at each persist
  PersistFn persist = [&] { persisted.push_back(stored_presses(doc)); };
  WindowRun run;
  std::optional<unsigned long> red, green;

  std::string failure = run_driven(widget, doc, persist, run, [&](Window w, XClient& x) {
    // The first frame may still be on its way to the screen.
    wait_until(
        [&] {
          red = x.pixel(w, static_cast<int>(kProbeRedRect.center().x),
                        static_cast<int>(kProbeRedRect.center().y));
          green = x.pixel(w, static_cast<int>(kProbeCircleX), static_cast<int>(kProbeCircleY));
          return red == testing::kProbeRed.to_rgb() && green == testing::kProbeGreen.to_rgb();
        },
        3s);
    if (!xdotool({"mousemove", "--window", std::to_string(w), "70", "50", "click", "1"}))
      return std::string("xdotool could not click");
    if (!wait_until([&] { return widget.primary_presses > 0; }, 20s))
      return std::string("the click did not arrive within 20 s");
    // Keys go to the window under the pointer (there is no window manager to focus it).
    if (!xdotool({"key", "a"})) return std::string("xdotool could not type");
    if (!wait_until([&] { return widget.key_presses > 0 && !widget.typed_text().empty(); }, 20s))
      return std::string("the key did not arrive within 20 s");
    if (const char* shot = std::getenv("VESK_WINDOW_SCREENSHOT")) {
      run_tool({"import", "-window", "root", shot}, server_->display());
    }
    return std::string();
  });
  ASSERT_EQ(failure, "");

  // What the window showed: the probe's shapes, in their colours, at window coordinates.
  ASSERT_TRUE(red && green);
  EXPECT_EQ(*red, testing::kProbeRed.to_rgb()) << std::hex << *red;
  EXPECT_EQ(*green, testing::kProbeGreen.to_rgb()) << std::hex << *green;
  EXPECT_DOUBLE_EQ(widget.drawn_scale, 1.0);
  EXPECT_DOUBLE_EQ(widget.drawn_bounds.x1, 640);
  EXPECT_DOUBLE_EQ(widget.drawn_bounds.y1, 400);
  EXPECT_TRUE(widget.may_write);

  // What reached the widget.
  EXPECT_DOUBLE_EQ(widget.press_x, 70);
  EXPECT_DOUBLE_EQ(widget.press_y, 50);
  EXPECT_EQ(widget.key_presses, 1);
  EXPECT_EQ(widget.key_texts(), std::vector<std::string>{"a"});
  EXPECT_EQ(widget.typed_text(), "a");
  EXPECT_EQ(widget.clipboard_after_key, "key a") << "the event context's clipboard";
  EXPECT_GE(run.events, 3u);
  EXPECT_GE(run.frames, 2u);

  // The edit went into the document handed to the loop, and was persisted: after the frame that
  // followed it and once more at the close.
  EXPECT_EQ(stored_presses(doc), 1);
  ASSERT_GE(persisted.size(), 2u);
  EXPECT_EQ(persisted.back(), 1);
  EXPECT_EQ(persisted[persisted.size() - 2], 1);
  EXPECT_EQ(run.persists, persisted.size());
}

TEST_F(SdlWindowTest, WaitsWhenIdleAndRunsFramesWhileTheWidgetAnimates) {
  ProbeWidget widget;
  crdt::Document doc;
  WindowRun run;
  int idle_frames = -1;
  std::string failure = run_driven(widget, doc, nullptr, run, [&](Window, XClient&) -> std::string {
    std::this_thread::sleep_for(300ms);  // let the first frames after mapping pass
    int before = widget.draws;
    std::this_thread::sleep_for(1500ms);
    idle_frames = widget.draws - before;
    // The next frame sees the request and keeps frames coming until it is used up. An idle
    // loop draws nothing until woken, as a widget's background work wakes it.
    widget.animation_frames_left = 40;
    int start = widget.draws;
    wake_window_loop();
    if (!wait_until([&] { return widget.draws >= start + 40; }, 20s))
      return "only " + std::to_string(widget.draws - start) + " frames while animating";
    // Then a single redraw request gives (at least) one more frame.
    std::this_thread::sleep_for(100ms);
    int settled = widget.draws;
    widget.redraw_requested = true;
    wake_window_loop();
    if (!wait_until([&] { return widget.draws > settled; }, 20s))
      return std::string("a redraw request gave no frame");
    return std::string();
  });
  ASSERT_EQ(failure, "");
  // Idle, the loop draws nothing: far from the 90 frames a loop running at display rate would
  // draw in 1.5 s. The margin absorbs frames a loaded machine delays.
  EXPECT_LE(idle_frames, 15);
  EXPECT_EQ(run.persists, 0u);
}

TEST_F(SdlWindowTest, AnIdleWindowDrawsNothingBetweenTheTimesItsFramesAskFor) {
  ProbeWidget widget;
  crdt::Document doc;
  WindowRun run;
  int idle_frames = -1, timed_frames = -1, after_frames = -1;
  std::string failure = run_driven(widget, doc, nullptr, run, [&](Window, XClient&) -> std::string {
    std::this_thread::sleep_for(300ms);  // the first frames after mapping pass
    const int before = widget.draws;
    std::this_thread::sleep_for(1500ms);
    idle_frames = widget.draws - before;
    // Woken once, the widget then asks for three frames at its own times, and no more.
    widget.timed_frames_left = 3;
    const int start = widget.draws;
    wake_window_loop();
    if (!wait_until([&] { return widget.draws >= start + 4; }, 10s)) {
      return "only " + std::to_string(widget.draws - start) + " frames after the wake";
    }
    timed_frames = widget.draws - start;
    const int settled = widget.draws;
    std::this_thread::sleep_for(1000ms);
    after_frames = widget.draws - settled;
    return std::string();
  });
  ASSERT_EQ(failure, "");
  EXPECT_EQ(idle_frames, 0);
  EXPECT_EQ(timed_frames, 4);
  EXPECT_EQ(after_frames, 0);
}

TEST_F(SdlWindowTest, WorkLeftByAnotherThreadWakesTheIdleLoopAndIsDrawnAtOnce) {
  ProbeWidget widget;
  crdt::Document doc;
  WindowRun run;
  settings_.idle_interval = 60s;  // no housekeeping frame comes: only the wake brings one
  std::atomic<bool> arrived{false};
  // The loop runs on this thread; the driver below wakes it from another one.
  std::atomic<bool> on_loop_thread{true};
  const std::thread::id loop_thread = std::this_thread::get_id();
  settings_.between_frames = [&] {
    if (std::this_thread::get_id() != loop_thread) on_loop_thread = false;
    if (!arrived.exchange(false)) return false;
    // As replication applies a peer's change.
    EXPECT_TRUE(doc.put(crdt::ROOT, "from_peer", true).ok());
    return true;
  };
  std::string failure = run_driven(widget, doc, nullptr, run, [&](Window, XClient&) -> std::string {
    std::this_thread::sleep_for(300ms);  // the first frames after mapping pass
    const int before = widget.draws;
    std::this_thread::sleep_for(500ms);
    if (widget.draws != before) return std::string("the idle loop drew without a reason");
    arrived = true;
    wake_window_loop();
    if (!wait_until([&] { return widget.draws > before; }, 2s)) {
      return std::string("the wake brought no frame within 2 s");
    }
    return std::string();
  });
  ASSERT_EQ(failure, "");
  EXPECT_TRUE(doc.get(crdt::ROOT, "from_peer").has_value());
  EXPECT_TRUE(on_loop_thread.load());
}

TEST_F(SdlWindowTest, TheLaunchedWindowSavesTheDocumentBeforeItReturns) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "state" / "doc.bin";
  std::atomic<ProbeWidget*> probe{nullptr};
  std::vector<std::string> calls;
  std::optional<std::pair<std::string, std::size_t>> app_seen;

  LaunchDescription d;
  d.application_id = "org.example.Probe";
  d.build_app = [&]() -> std::unique_ptr<Widget> {
    calls.push_back("build_app");
    auto widget = std::make_unique<ProbeWidget>();
    probe = widget.get();
    return widget;
  };
  d.register_actions = [&](App& app) {
    calls.push_back("register_actions");
    app_seen = {app.application_id(), app.action_registry_mut().size()};
  };
  d.default_window_size = [&] {
    calls.push_back("default_window_size");
    return WindowSize{500, 300};
  };
  d.launch_flag = [&] {
    calls.push_back("launch_flag");
    return false;
  };
  d.open_state = [&](crdt::ActorId actor, persist::PersistOptions options) {
    calls.push_back("open_state");
    return persist::open_migrating(std::move(actor), options, file);
  };

  std::string usage_out, usage_err;
  int status = -1;
  double width = 0, height = 0;
  std::string failure = drive_window(
      [&] {
        std::ostringstream out, err;
        status = launch::run(d, kTitle, {}, out, err);
        usage_out = out.str();
        usage_err = err.str();
        return std::string();
      },
      [&] { return probe.load() != nullptr && probe.load()->draws > 0; },
      [&](Window w, XClient&) {
        ProbeWidget& widget = *probe.load();
        width = widget.drawn_width;
        height = widget.drawn_height;
        xdotool({"mousemove", "--window", std::to_string(w), "10", "10"});
        for (const char* key : {"x", "y"}) {
          if (!xdotool({"key", key})) return std::string("xdotool could not type");
        }
        if (!wait_until([&] { return widget.key_presses >= 2; }, 20s))
          return std::string("the keys did not arrive within 20 s");
        return std::string();
      });
  ASSERT_EQ(failure, "");
  EXPECT_EQ(status, 0) << usage_err;
  EXPECT_EQ(usage_out, "");
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 300);
  ASSERT_TRUE(app_seen.has_value());
  EXPECT_EQ(app_seen->first, "org.example.Probe");
  for (const char* callback :
       {"register_actions", "default_window_size", "launch_flag", "open_state", "build_app"}) {
    EXPECT_EQ(std::count(calls.begin(), calls.end(), callback), 1) << callback;
  }

  // Whatever reached the document before the window closed is in the file now.
  persist::DocumentStore reopened =
      persist::open_migrating(crdt::ActorId::random(), persist::PersistOptions{}, file);
  EXPECT_EQ(stored_presses(reopened.document()), 2);
}

// What the document store has to tell reaches the window: a band along the top with the
// store's own sentences, the widget laid out below it, for as long as it lasts.
TEST_F(SdlWindowTest, TheStoresTroublesShowInABandAboveTheWidget) {
  struct Case {
    const char* label;
    bool another_copy;  // else the disk refuses the writes until the test lifts a size limit
    const char* says;
  };
  const Case cases[] = {
      {"another copy holds the file", true, ": nothing typed here is saved."},
      {"writes fail", false, "Changes are not being saved: cannot write "},
  };
  const unsigned long band = settings_.theme.danger.to_rgb();
  const unsigned long ground = testing::kProbeGround.to_rgb();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "doc.bin";
    std::optional<persist::DocumentStore> holder;
    if (c.another_copy) holder.emplace(persist::open_migrating(crdt::ActorId::random(), {}, file));
    persist::DocumentStore store = persist::open_migrating(crdt::ActorId::random(), {}, file);
    std::vector<std::string> shown;  // what the band was given while it had anything to say
    settings_.notices = [&] {
      std::vector<std::string> lines = persist::status_lines(store.status());
      if (!lines.empty()) shown = lines;
      return lines;
    };
    PersistFn persist = [&] { store.persist(); };
    ProbeWidget widget;
    WindowRun run;
    double widget_height = -1;  // while the band showed
    std::string failure =
        run_driven(widget, store.document(), persist, run, [&](Window w, XClient& x) {
          auto corner = [&] { return x.pixel(w, 4, 4); };
          const std::string id = std::to_string(w);
          if (!c.another_copy) {
            if (!wait_until([&] { return corner() == ground; }, 5s))
              return std::string("a band showed before anything went wrong");
            // The file may not grow any more: the next change cannot be written.
            if (!persist::test::limit_file_size(std::filesystem::file_size(file)))
              return std::string("cannot limit the file size");
            if (!xdotool({"mousemove", "--window", id, "300", "200", "key", "a"}))
              return std::string("xdotool could not type");
          }
          if (!wait_until([&] { return corner() == band; }, 20s))
            return "no band within 20 s; the corner shows " + std::to_string(corner().value_or(0));
          // The text of the band, in the band's ink, somewhere along its first line.
          const unsigned long ink = settings_.theme.on_surface(settings_.theme.danger).to_rgb();
          bool inked = false;
          for (int px = 12; px < 300 && !inked; ++px) {
            for (int py = 8; py < 20 && !inked; ++py) inked = x.pixel(w, px, py) == ink;
          }
          if (!inked) return std::string("the band carries no text");
          widget_height = widget.drawn_height;
          if (!c.another_copy) {
            // Room again: the next change writes everything that waited, and the band goes.
            persist::test::lift_file_size_limit();
            if (!xdotool({"key", "b"})) return std::string("xdotool could not type");
            if (!wait_until([&] { return corner() == ground; }, 20s))
              return std::string("the band stayed once writing worked again");
          }
          return std::string();
        });
    persist::test::lift_file_size_limit();
    settings_.notices = nullptr;
    ASSERT_EQ(failure, "");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown.front().find(c.says), std::string::npos) << shown.front();
    EXPECT_NE(shown.front().find(file.string()), std::string::npos) << shown.front();
    // The widget was laid out below the band, and the band was made of the store's lines.
    EXPECT_GT(400 - widget_height, 20);
    EXPECT_LT(400 - widget_height, 100);
    if (c.another_copy) {
      EXPECT_EQ(run.notices, shown);
    } else {
      EXPECT_TRUE(run.notices.empty());
      // Read as a store reads it: the window's store still holds the file.
      std::ifstream in(file, std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
      EXPECT_EQ(stored_presses(*persist::read_document_bytes(bytes)), 2)
          << "a change was lost meanwhile";
    }
  }
}

TEST_F(SdlWindowTest, TheSystemClipboardKeepsTextUpToAnEmbeddedNul) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  std::optional<std::string> whole, cut;
  {
    SdlClipboard clipboard;
    clipboard.set_text("caf\xC3\xA9 \xF0\x9F\x99\x82\nline two");
    whole = clipboard.get_text();
    clipboard.set_text(std::string("cut\0here", 8));
    cut = clipboard.get_text();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_EQ(whole, "caf\xC3\xA9 \xF0\x9F\x99\x82\nline two");
  EXPECT_EQ(cut, "cut");
}

}  // namespace
}  // namespace vesk_ui::sdl
