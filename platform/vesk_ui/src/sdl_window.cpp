#include "vesk_ui/sdl_window.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "vesk_ui/command_surface.hpp"
#include "vesk_ui/dbus_intent_bus.hpp"
#include "vesk_ui/intent_exchange.hpp"
#include "vesk_ui/launch_frame.hpp"
#include "vesk_ui/notice_band.hpp"
#include "vesk_ui/sdl_call_surfaces.hpp"
#include "vesk_ui/sdl_canvas.hpp"
#include "vesk_ui/sdl_clipboard.hpp"
#include "vesk_ui/sdl_input.hpp"

namespace vesk_ui::sdl {
namespace {

using Clock = std::chrono::steady_clock;

// SDL's video subsystem for the lifetime of the window.
class VideoSession {
 public:
  // A display server that is busy refuses a connection now and then (Xvfb does when clients
  // come and go quickly): a refusal is tried again twice before the window gives up.
  VideoSession() {
    for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
      if (attempt > 0) SDL_Delay(20);
      ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
  }
  VideoSession(const VideoSession&) = delete;
  VideoSession& operator=(const VideoSession&) = delete;
  ~VideoSession() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class TextInputSession {
 public:
  TextInputSession() { SDL_StartTextInput(); }
  TextInputSession(const TextInputSession&) = delete;
  TextInputSession& operator=(const TextInputSession&) = delete;
  ~TextInputSession() { SDL_StopTextInput(); }
};

Uint32 window_flags(const WindowSettings& s) {
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (s.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (s.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  return flags;
}

// The session bus for a program that hands calls over, when there is one; it wakes the loop
// whenever another copy said something.
std::unique_ptr<IntentBus> intent_bus(const WindowSettings& settings, Widget& root) {
  if (settings.application_id.empty() || !root.as_intent_handler()) return nullptr;
  return connect_intent_bus(session_bus_address(), settings.application_id, desktop_name(),
                            [] { wake_window_loop(); });
}

// The loop's state between frames.
class WindowLoop {
 public:
  WindowLoop(const WindowSettings& settings, SDL_Window* window, SDL_Renderer* renderer,
             Widget& root, crdt::Document& doc, const PersistFn& persist, WindowRun& run)
      : settings_(settings),
        window_id_(SDL_GetWindowID(window)),
        canvas_(window, renderer),
        surfaces_(window),
        intents_(settings.application_id, intent_bus(settings, root)),
        root_(root),
        doc_(doc),
        persist_(persist),
        run_(run),
        heads_(doc.get_heads()),
        command_surface_(settings.action_registry ? *settings.action_registry : no_actions_) {
    if (settings.continue_call) intents_.claim_first_offer();
    read_notices();
  }

  void run() {
    const auto frame_interval =
        std::chrono::duration_cast<Clock::duration>(settings_.frame_interval);
    Clock::time_point last_frame = Clock::now() - frame_interval;
    bool frame_due = true;
    while (running_) {
      Clock::time_point now = Clock::now();
      Clock::time_point next_allowed = last_frame + frame_interval;
      bool wants_frame = frame_due || requests_.any();
      // Without a reason for a frame the loop sleeps until an event or a wake, or until the
      // time the last frame asked for.
      std::optional<Clock::time_point> wake;
      if (wants_frame) {
        wake = next_allowed;
      } else if (wake_at_) {
        wake = std::max(*wake_at_, next_allowed);
      }
      if (!wants_frame && settings_.idle_interval) {
        const Clock::time_point housekeeping = last_frame + *settings_.idle_interval;
        wake = wake ? std::min(*wake, housekeeping) : housekeeping;
      }

      SDL_Event event;
      bool have = false;
      if (!wake) {
        have = SDL_WaitEvent(&event) != 0;
      } else if (*wake <= now) {
        have = SDL_PollEvent(&event) != 0;
      } else {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now).count();
        have = SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(1, wait))) != 0;
      }
      while (have && running_) {
        if (dispatch(event)) frame_due = true;
        have = SDL_PollEvent(&event) != 0;
      }
      if (!running_) break;
      if (settings_.between_frames && settings_.between_frames()) frame_due = true;
      // What other copies said about calls, and what the widget asked of them since.
      if (intents_.pump(root_, doc_)) frame_due = true;

      now = Clock::now();
      wants_frame = frame_due || requests_.any();
      bool housekeeping = settings_.idle_interval && now >= last_frame + *settings_.idle_interval;
      bool woken = wake_at_ && now >= *wake_at_ && now >= next_allowed;
      if ((wants_frame && now >= next_allowed) || housekeeping || woken) {
        last_frame = now;
        frame_due = false;
        frame(now);
        // The frame may have changed what the other copies are told (a call left or ended).
        if (intents_.pump(root_, doc_)) frame_due = true;
      }
    }
    persist_now();
  }

 private:
  // True when the event calls for a frame.
  bool dispatch(SDL_Event event) {
    if (event.type == SDL_QUIT) {
      running_ = false;
      return false;
    }
    // Another thread left something for the window (wake_window_loop).
    if (event.type == SDL_USEREVENT) return true;
    ToolkitCtx ctx{clipboard_, Clock::now()};
    // The call surfaces' own windows take their events; the root widget hears of them from
    // them.
    if (bool told = false; surfaces_.dispatch(event, root_, doc_, ctx, told)) return told;
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == window_id_) {
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          running_ = false;
          return false;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          return true;
        default:
          break;
      }
    }
    double scale = canvas_.scale_factor();
    std::optional<TranslatedEvent> translated =
        translator_.translate(event, scale, SDL_GetModState());
    if (!translated) return false;
    // The command surface, once open, takes every event until it closes.
    if (command_surface_.handle_event(translated->event, translated->modifiers, root_, doc_, scale,
                                      ctx)) {
      return true;
    }
    bool handled = false;
    root_.handle_event(translated->event, translated->modifiers, doc_, scale, ctx, handled);
    ++run_.events;
    // Widgets redraw after every event they receive, whatever they say about it.
    return true;
  }

  void frame(Clock::time_point now) {
    ++run_.frames;
    wake_at_.reset();
    double scale = canvas_.scale_factor();
    cycle_.sync(root_, doc_);
    command_surface_.after_sync(root_, doc_);
    canvas_.present([&](Scene& scene) {
      layout::Extent logical{scene.width() / scale, scene.height() / scale};
      const double band = notices_.height(text_, logical.width);
      if (std::optional<LayoutError> error = cycle_.layout(root_, logical, band)) {
        if (!layout_failed_)
          std::fprintf(stderr, "window: layout failed: %s\n", error->display().c_str());
        layout_failed_ = true;
        scene.clear(settings_.theme.window_bg);
        return;
      }
      layout_failed_ = false;
      DrawCtx ctx{Affine::scale(scale), scale, now};
      cycle_.draw(root_, scene, text_, settings_.theme, ctx, presence_, permissions_);
      notices_.draw(scene, {0, 0, logical.width, logical.height}, text_, settings_.theme, ctx);
      if (run_.notices != notices_.lines()) run_.notices = notices_.lines();
      command_surface_.draw(scene, cycle_.root_rect(), text_, settings_.theme, ctx);
      wake_at_ = ctx.wake_at;
    });
    requests_ = cycle_.finish(root_);
    requests_.animation = requests_.animation || command_surface_.needs_frame();
    if (surfaces_.frame(root_, cycle_.root_rect(), text_, settings_.theme, now))
      requests_.redraw = true;
    if (document_changed()) {
      persist_now();
      if (read_notices()) requests_.redraw = true;
    }
  }

  // True when what the band says changed.
  bool read_notices() { return settings_.notices && notices_.set_lines(settings_.notices()); }

  bool document_changed() {
    std::vector<crdt::ChangeHash> heads = doc_.get_heads();
    if (heads == heads_) return false;
    heads_ = std::move(heads);
    return true;
  }

  void persist_now() {
    if (!persist_) return;
    persist_();
    ++run_.persists;
  }

  const WindowSettings& settings_;
  std::optional<Clock::time_point> wake_at_;  // asked for by the last frame's drawing
  Uint32 window_id_;
  Canvas canvas_;
  CallSurfaceWindows surfaces_;
  IntentExchange intents_;
  Widget& root_;
  crdt::Document& doc_;
  const PersistFn& persist_;
  WindowRun& run_;
  std::vector<crdt::ChangeHash> heads_;

  EventTranslator translator_;
  SdlClipboard clipboard_;
  FrameCycle cycle_;
  TextRenderer text_;
  PresenceCtx presence_;
  PermissionContext permissions_ = PermissionContext::permissive();
  NoticeBand notices_;
  FrameRequests requests_;
  vesk_actions::ActionRegistry no_actions_;
  CommandSurface command_surface_;
  bool running_ = true;
  bool layout_failed_ = false;
};

}  // namespace

void wake_window_loop() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  // Refused before the video subsystem starts and after it ends; a user event is otherwise
  // only a reason for SDL_WaitEventTimeout to return.
  SDL_PushEvent(&event);
}

std::optional<WindowError> run_window(const WindowSettings& settings, Widget& root,
                                      crdt::Document& doc, const PersistFn& persist,
                                      WindowRun* run) {
  // A chat window is no game: the screen saver stays allowed and the desktop compositor keeps
  // compositing it.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  VideoSession video;
  if (!video.ok()) return WindowError{sdl_error("cannot start the video subsystem")};
  int w = static_cast<int>(std::clamp<std::uint32_t>(settings.width, 1, 16384));
  int h = static_cast<int>(std::clamp<std::uint32_t>(settings.height, 1, 16384));
  WindowPtr window(SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, w, h, window_flags(settings)));
  if (!window) return WindowError{sdl_error("cannot open a window")};
  RendererPtr renderer = create_renderer(window.get(), settings.vsync);
  if (!renderer) return WindowError{sdl_error("cannot draw into the window")};
  TextInputSession text_input;

  WindowRun local;
  WindowLoop loop(settings, window.get(), renderer.get(), root, doc, persist, run ? *run : local);
  loop.run();
  return std::nullopt;
}

}  // namespace vesk_ui::sdl
