#pragma once
// The interactive window on SDL2: one window, its events delivered to the root widget and its
// frames painted by Cairo into a streaming texture.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crdt/document.hpp"
#include "vesk_actions/registry.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::sdl {

struct WindowSettings {
  std::string title = "window";
  // The program's reverse-domain name: copies of one program hand calls to each other. Empty:
  // no hand-over.
  std::string application_id;
  // Take over the call another copy of the program on this desktop offers.
  bool continue_call = false;
  std::uint32_t width = 1280;  // window units; the drawable may hold more pixels (HiDPI)
  std::uint32_t height = 800;
  bool fullscreen = false;
  bool always_on_top = false;
  bool resizable = true;
  bool high_dpi = true;
  bool vsync = true;
  Theme theme = Theme::dark();
  // Frames are at least this far apart (displays without vsync, pointer floods).
  std::chrono::microseconds frame_interval{16667};
  // With nothing asked for, no frame runs: a frame comes for an event, a wake from another
  // thread (wake_window_loop), a widget animating or asking for a redraw, or the time the last
  // frame asked to be woken at. Background work that leaves results for `sync` wakes the loop,
  // or makes its widget ask for frames while it waits. A program that still wants a slow
  // housekeeping frame sets this.
  std::optional<std::chrono::milliseconds> idle_interval;
  // Runs on the loop's thread after each turn's events, between frames: work that other
  // threads left for the document (see wake_window_loop). True when it changed the document,
  // which calls for a frame.
  std::function<bool()> between_frames;
  // What the person must not miss whatever the widget shows, a sentence or two a line: drawn in
  // a band along the top of the window, with the widget laid out below it. Asked at the start
  // and after every persist (what it tells comes from persisting).
  std::function<std::vector<std::string>()> notices;
  // Decodes the actions that the command surface (Ctrl+K) runs; it must outlive the window.
  // Without one the surface runs only the root widget's own operations.
  const vesk_actions::ActionRegistry* action_registry = nullptr;
};

// Wakes the window's loop from any thread: `between_frames` runs and a frame follows soon. Does
// nothing while no window is open.
void wake_window_loop();

// What one run of the window did.
struct WindowRun {
  std::uint64_t frames = 0;
  std::uint64_t events = 0;          // events delivered to the root widget
  std::uint64_t persists = 0;        // times the document was handed to `persist`
  std::vector<std::string> notices;  // the band's lines in the last frame
};

// Called after every frame that changed the document, and once more when the window closes.
using PersistFn = std::function<void()>;

struct WindowError {
  std::string message;
};

// Opens the window, runs it until it is closed, and returns. An error when SDL could not open a
// window; nothing was delivered to the widget then. `run`, when given, receives the counts.
std::optional<WindowError> run_window(const WindowSettings& settings, Widget& root,
                                      crdt::Document& doc, const PersistFn& persist,
                                      WindowRun* run = nullptr);

}  // namespace vesk_ui::sdl
