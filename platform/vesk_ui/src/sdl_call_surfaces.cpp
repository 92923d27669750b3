/*
 * Shows the call surface's detached panels as separate SDL windows beside the main window. Once
 * per frame, frame drains the widget's open requests, opens or closes windows, moves and sizes
 * each one to the widget's layout relative to the main window's desktop origin, and paints each
 * into its own Canvas, rebuilding the hit list that press reads. dispatch sorts incoming SDL
 * events: those of surface windows drive closing, moving, exposure, button activation and drags,
 * while pointer gestures begun in the main window and all keys are rewritten onto the main window.
 * Surface::placed remembers the last position set or seen, so a position is not asked for twice.
 */
#include "vesk_ui/sdl_call_surfaces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vesk_ui/floating_surface.hpp"

namespace vesk_ui::sdl {
namespace {

std::optional<Uint32> event_window_id(const SDL_Event& e) {
  // Event types that carry no window id give nullopt, and dispatch leaves them to the caller.
  switch (e.type) {
    case SDL_WINDOWEVENT:
      return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return e.key.windowID;
    case SDL_TEXTEDITING:
      return e.edit.windowID;
    case SDL_TEXTINPUT:
      return e.text.windowID;
    case SDL_MOUSEMOTION:
      return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e.button.windowID;
    case SDL_MOUSEWHEEL:
      return e.wheel.windowID;
    default:
      return std::nullopt;
  }
}

bool same(SDL_Point a, SDL_Point b) {
  return a.x == b.x && a.y == b.y;
}

SDL_Point window_position(SDL_Window* w) {
  SDL_Point p{};
  SDL_GetWindowPosition(w, &p.x, &p.y);
  return p;
}

SDL_Point global_pointer() {
  SDL_Point p{};
  SDL_GetGlobalMouseState(&p.x, &p.y);
  return p;
}

}  // namespace

CallSurfaceWindows::~CallSurfaceWindows() {
  // A surface destroyed during a drag must give up the pointer capture it took.
  for (Surface& s : surfaces_)
    if (s.drag) SDL_CaptureMouse(SDL_FALSE);
}

DesktopPoint CallSurfaceWindows::main_origin() const {
  SDL_Point p = window_position(main_);
  return {p.x, p.y};
}

CallSurfaceWindows::Surface* CallSurfaceWindows::surface_of(Uint32 window_id) {
  for (Surface& s : surfaces_)
    if (s.window_id == window_id) return &s;
  return nullptr;
}

bool CallSurfaceWindows::open(const CallSurfaceRequest& request, std::uint8_t opacity) {
  // Without an explicit outer rect the window is opened at the panel's own placement.
  Rect outer = request.outer.value_or(request.placement);
  std::optional<DesktopRect> at = floating_surface::desktop_rect(outer, main_origin());
  // A rect that desktop_rect cannot place leaves nothing opened; frame then reports the surface
  // closed.
  if (!at) return false;
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_UTILITY;
  if (request.keep_above) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  WindowPtr window(
      SDL_CreateWindow(request.title.c_str(), at->x, at->y, at->width, at->height, flags));
  if (!window) {
    std::fprintf(stderr, "window: %s\n", sdl_error("cannot open the call surface").c_str());
    return false;
  }
  // Two windows presenting in step with the display would halve the frame rate.
  RendererPtr renderer = create_renderer(window.get(), false);
  if (!renderer) {
    std::fprintf(stderr, "window: %s\n", sdl_error("cannot draw into the call surface").c_str());
    return false;
  }
  // 255 leaves the window opaque; otherwise, for example, 128 sets an opacity of about 0.5.
  if (opacity < 255) SDL_SetWindowOpacity(window.get(), static_cast<float>(opacity) / 255.0f);
  Surface s;
  s.id = request.surface_id;
  s.window_id = SDL_GetWindowID(window.get());
  // The canvas is built from the raw window and renderer before they are moved into s; the objects
  // themselves stay the same.
  s.canvas = std::make_unique<Canvas>(window.get(), renderer.get());
  s.window = std::move(window);
  s.renderer = std::move(renderer);
  s.floating = request.placement;
  s.outer = outer;
  // placed starts at the opening position, so the first layout pass does not move the window there
  // again.
  s.placed = {at->x, at->y};
  surfaces_.push_back(std::move(s));
  return true;
}

void CallSurfaceWindows::close(const std::string& id) {
  auto it = std::find_if(surfaces_.begin(), surfaces_.end(),
                         [&](const Surface& s) { return s.id == id; });
  if (it == surfaces_.end()) return;
  // Closing during a drag releases the pointer capture first.
  if (it->drag) SDL_CaptureMouse(SDL_FALSE);
  surfaces_.erase(it);
  // The keyboard goes back to the window the surface came from: SDL captures the pointer for
  // the window with the keyboard, and a drag in the window that has it not stops at its edge.
  SDL_SetWindowInputFocus(main_);
}

std::optional<DesktopRect> CallSurfaceWindows::floating_on_desktop(const Surface& s) const {
  return floating_at(s, window_position(s.window.get()));
}

std::optional<DesktopRect> CallSurfaceWindows::floating_at(const Surface& s, SDL_Point at) const {
  // The panel's rect is made relative to the window's outer rect. Example: outer
  // (100,50)-(400,350) and floating (110,60)-(390,340) give (10,10)-(290,290), then placed at the
  // window's desktop position.
  Rect inside{s.floating.x0 - s.outer.x0, s.floating.y0 - s.outer.y0, s.floating.x1 - s.outer.x0,
              s.floating.y1 - s.outer.y0};
  return floating_surface::desktop_rect(inside, {at.x, at.y});
}

void CallSurfaceWindows::tell_placed(Surface& s, CallSurface& widget) {
  if (std::optional<DesktopRect> r = floating_at(s, s.placed))
    widget.handle_call_surface_event(SurfacePlaced{s.id, *r, main_origin(), true});
}

void CallSurfaceWindows::follow_layout(Surface& s, const CallSurfaceLayout& layout) {
  s.floating = layout.rect;
  s.outer = layout.outer;
  // During a drag only the stored rects follow the layout; the window stays under the pointer.
  if (s.drag) return;  // the person moves it
  std::optional<DesktopRect> want = floating_surface::desktop_rect(layout.outer, main_origin());
  if (!want) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(s.window.get(), &w, &h);
  if (w != want->width || h != want->height)
    SDL_SetWindowSize(s.window.get(), want->width, want->height);
  SDL_Point to{want->x, want->y};
  // Where the desktop last put it (or this side did) is not asked again: a window manager that
  // shifts a window on every move would otherwise make it creep.
  if (!same(to, window_position(s.window.get())) && !same(to, s.placed)) {
    SDL_SetWindowPosition(s.window.get(), to.x, to.y);
    s.placed = to;
  }
}

void CallSurfaceWindows::paint(Surface& s, CallSurface& widget, TextRenderer& text,
                               const Theme& theme, Clock::time_point now) {
  double scale = s.canvas->scale_factor();
  s.canvas->present([&](Scene& scene) {
    scene.clear(theme.window_bg);
    // The outer rect's corner maps to the window's origin, then logical units scale to the
    // window's pixels.
    DrawCtx ctx{Affine::scale(scale) * Affine::translate(-s.outer.x0, -s.outer.y0), scale, now};
    CallSurfacePainter painter{scene, text, theme, ctx};
    // Hits are rebuilt on every paint, so press always reads the regions of the last drawn frame.
    s.hits.clear();
    widget.paint_call_surface(painter, s.hits);
  });
}

bool CallSurfaceWindows::frame(Widget& root, const Rect& root_rect, TextRenderer& text,
                               const Theme& theme, Clock::time_point now) {
  CallSurface* widget = root.as_call_surface_mut();
  if (!widget) {
    while (!surfaces_.empty()) close(surfaces_.back().id);
    return false;
  }
  // The widget hears of the main window's rect only when it changes.
  if (!chrome_told_ || !(*chrome_told_ == root_rect)) {
    widget->set_attached_chrome_rect(root_rect);
    chrome_told_ = root_rect;
  }
  bool told = false;
  while (std::optional<CallSurfaceRequest> request = widget->take_pending_call_event()) {
    told = true;
    const std::string id = request->surface_id;
    bool is_open = std::any_of(surfaces_.begin(), surfaces_.end(),
                               [&](const Surface& s) { return s.id == id; });
    if (is_open) {
      // Asked again while it is out: the panel came back over the window.
      close(id);
      widget->handle_call_surface_event(SurfaceAdopted{id});
    } else if (open(*request, widget->call_surface_opacity())) {
      tell_placed(surfaces_.back(), *widget);
    } else {
      widget->handle_call_surface_event(SurfaceClosed{id});
    }
  }
  std::vector<CallSurfaceLayout> layouts = widget->call_surface_layout();
  // Walks backwards because close erases surfaces_[i], which leaves the indices still to visit
  // unchanged.
  for (std::size_t i = surfaces_.size(); i-- > 0;) {
    auto layout = std::find_if(layouts.begin(), layouts.end(), [&](const CallSurfaceLayout& l) {
      return l.surface_id == surfaces_[i].id;
    });
    if (layout == layouts.end()) {
      close(surfaces_[i].id);
    } else {
      follow_layout(surfaces_[i], *layout);
    }
  }
  for (Surface& s : surfaces_) paint(s, *widget, text, theme, now);
  // True when any request was taken this frame.
  return told;
}

void CallSurfaceWindows::press(Surface& s, const SDL_MouseButtonEvent& e, Widget& root,
                               crdt::Document& doc, ToolkitCtx& ctx, bool& changed) {
  CallSurface* widget = root.as_call_surface_mut();
  if (!widget) return;
  // Surface windows are laid out in window units, the widget's logical pixels.
  Point p{s.outer.x0 + e.x, s.outer.y0 + e.y};
  std::vector<Rect> regions = widget->call_surface_input_regions();
  // An empty list of input regions lets the whole window take presses.
  if (!regions.empty() &&
      std::none_of(regions.begin(), regions.end(), [&](const Rect& r) { return r.contains(p); }))
    return;
  const SurfaceHit* hit = surface_hit_at(s.hits, p);
  if (!hit) return;
  if (hit->role == SurfaceHitRole::Drag) {
    // The drag remembers where the pointer and window started; drag_to moves the window by the
    // pointer's offset from that start.
    s.drag = Drag{global_pointer(), window_position(s.window.get())};
    SDL_CaptureMouse(SDL_TRUE);
    return;
  }
  // Copied: performing it may repaint and replace the hits.
  std::string element = hit->element_id;
  root.perform_semantic_action(
      element, SemanticAction{SemanticActionKind::ActivateAny, std::nullopt}, doc, ctx);
  changed = true;
}

void CallSurfaceWindows::drag_to(Surface& s, CallSurface& widget) {
  SDL_Point g = global_pointer();
  // Example: window started at (300,200) with the pointer at (350,210); the pointer now at
  // (380,250) puts the window at (330,240).
  SDL_Point to{s.drag->window.x + g.x - s.drag->pointer.x,
               s.drag->window.y + g.y - s.drag->pointer.y};
  if (same(to, window_position(s.window.get()))) return;
  SDL_SetWindowPosition(s.window.get(), to.x, to.y);
  s.placed = to;
  tell_placed(s, widget);
}

void CallSurfaceWindows::release(Surface& s, CallSurface& widget) {
  s.drag.reset();
  SDL_CaptureMouse(SDL_FALSE);
  SDL_Point g = global_pointer();
  SDL_Point at = window_position(main_);
  int w = 0, h = 0;
  SDL_GetWindowSize(main_, &w, &h);
  // The drop counts only when the global pointer lies inside the main window's half-open rect.
  if (g.x >= at.x && g.x < at.x + w && g.y >= at.y && g.y < at.y + h)
    widget.handle_call_surface_event(SurfaceDroppedOnWindow{s.id});
}

// Pointer coordinates are shifted by the surface's offset from the main window. Example: surface
// at (500,300) and main at (100,100) give dx 400, dy 200, so (10,20) becomes (410,220). Window
// events and others return false and stay unchanged.
bool CallSurfaceWindows::to_main_window(SDL_Event& event, const Surface& s) {
  SDL_Point at = window_position(s.window.get());
  SDL_Point main_at = window_position(main_);
  int dx = at.x - main_at.x;
  int dy = at.y - main_at.y;
  Uint32 main_id = SDL_GetWindowID(main_);
  switch (event.type) {
    case SDL_MOUSEMOTION:
      event.motion.windowID = main_id;
      event.motion.x += dx;
      event.motion.y += dy;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      event.button.windowID = main_id;
      event.button.x += dx;
      event.button.y += dy;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      event.key.windowID = main_id;
      return true;
    case SDL_TEXTEDITING:
      event.edit.windowID = main_id;
      return true;
    case SDL_TEXTINPUT:
      event.text.windowID = main_id;
      return true;
    default:
      return false;
  }
}

bool CallSurfaceWindows::dispatch(SDL_Event& event, Widget& root, crdt::Document& doc,
                                  ToolkitCtx& ctx, bool& changed) {
  std::optional<Uint32> window_id = event_window_id(event);
  if (!window_id) return false;
  Surface* s = surface_of(*window_id);
  // Events of the main window are only tracked for the buttons they hold and are left to the
  // caller.
  if (!s) {
    // A press in the main window owns the pointer until it is released, wherever it goes.
    if (event.type == SDL_MOUSEBUTTONDOWN) main_buttons_ |= SDL_BUTTON(event.button.button);
    if (event.type == SDL_MOUSEBUTTONUP) main_buttons_ &= ~SDL_BUTTON(event.button.button);
    return false;
  }
  bool pointer = event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                 event.type == SDL_MOUSEBUTTONUP;
  // A release the main window never saw (the desktop took the pointer away) ends its gesture.
  // The release itself arrives after the buttons are up: it is the main window's.
  const bool main_release =
      event.type == SDL_MOUSEBUTTONUP && (main_buttons_ & SDL_BUTTON(event.button.button)) != 0;
  // Stale main-window buttons are dropped when none of them is still held, except for the main
  // window's own release, which must still reach it.
  if (pointer && main_buttons_ != 0 && !main_release &&
      (SDL_GetGlobalMouseState(nullptr, nullptr) & main_buttons_) == 0)
    main_buttons_ = 0;
  if (pointer && main_buttons_ != 0) {
    // The main window's gesture (a drag that handed the panel out) goes on over the surface.
    if (event.type == SDL_MOUSEBUTTONUP) main_buttons_ &= ~SDL_BUTTON(event.button.button);
    // to_main_window rewrites every pointer event, so this returns false and leaves the event, now
    // in main-window coordinates, to the caller.
    return !to_main_window(event, *s);
  }
  // Keys belong to the window the surface came from.
  if (!pointer && event.type != SDL_WINDOWEVENT && to_main_window(event, *s)) return false;
  CallSurface* widget = root.as_call_surface_mut();
  // Without the widget the surface's event is swallowed.
  if (!widget) return true;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: {
          // The id is copied because close destroys the surface s points to.
          std::string id = s->id;
          close(id);
          widget->handle_call_surface_event(SurfaceClosed{id});
          changed = true;
          break;
        }
        case SDL_WINDOWEVENT_MOVED: {
          SDL_Point at{event.window.data1, event.window.data2};
          // A move to the position already recorded, such as the echo of this side's own move, is
          // not reported again.
          if (same(at, s->placed)) break;
          s->placed = at;
          tell_placed(*s, *widget);
          changed = true;
          break;
        }
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
          // The rect is reported to the widget only on the first show or exposure.
          if (!s->reported) {
            s->reported = true;
            if (std::optional<DesktopRect> r = floating_on_desktop(*s))
              widget->handle_call_surface_event(SurfaceRectReported{s->id, *r});
          }
          changed = true;  // painted again on the next frame
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Only the left button activates or drags.
      if (event.button.button == SDL_BUTTON_LEFT) press(*s, event.button, root, doc, ctx, changed);
      break;
    case SDL_MOUSEMOTION:
      if (s->drag) {
        drag_to(*s, *widget);
        changed = true;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT && s->drag) {
        release(*s, *widget);
        changed = true;
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace vesk_ui::sdl
