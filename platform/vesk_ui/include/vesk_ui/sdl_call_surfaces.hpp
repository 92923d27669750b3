#pragma once
// The root widget's call surfaces as windows of their own beside the main window: opened when
// the widget asks for one, kept where the widget's layout puts it, painted by the widget each
// frame, with presses on them routed to what the widget painted there, and the desktop's answers
// (placed, up, closed, dropped on the window, taken back) given to the widget.

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crdt/document.hpp"
#include "vesk_ui/call_surface.hpp"
#include "vesk_ui/sdl_canvas.hpp"
#include "vesk_ui/text_renderer.hpp"
#include "vesk_ui/theme.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::sdl {

class CallSurfaceWindows {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CallSurfaceWindows(SDL_Window* main_window) : main_(main_window) {}
  CallSurfaceWindows(const CallSurfaceWindows&) = delete;
  CallSurfaceWindows& operator=(const CallSurfaceWindows&) = delete;
  ~CallSurfaceWindows();

  // An event of one of the surface windows, handled here; false for every other event (the
  // main window's, which go to the root widget). Keys on a surface, and the pointer while a
  // press in the main window lasts, belong to the main window: they are rewritten as its events
  // and false is returned. Sets `changed` when the widget heard of an event.
  bool dispatch(SDL_Event& event, Widget& root, crdt::Document& doc, ToolkitCtx& ctx,
                bool& changed);

  // After the main window's frame: takes the widget's request, follows its layout and paints
  // every surface. True when the widget was told something and wants another frame.
  bool frame(Widget& root, const Rect& root_rect, TextRenderer& text, const Theme& theme,
             Clock::time_point now);

  std::size_t open_count() const { return surfaces_.size(); }

 private:
  struct Drag {
    SDL_Point pointer;  // on the desktop, at the press
    SDL_Point window;   // the surface's position then
  };
  struct Surface {
    std::string id;
    WindowPtr window;
    RendererPtr renderer;
    std::unique_ptr<Canvas> canvas;
    Uint32 window_id = 0;
    Rect floating;       // window coordinates
    Rect outer;          // what it shows, window coordinates
    SDL_Point placed{};  // where this side last put it, to tell its own moves from the desktop's
    bool reported = false;
    SurfaceHits hits;
    std::optional<Drag> drag;
  };

  DesktopPoint main_origin() const;
  Surface* surface_of(Uint32 window_id);
  // Opens the surface a request asks for; false when the desktop refused it.
  bool open(const CallSurfaceRequest& request, std::uint8_t opacity);
  void close(const std::string& id);
  // The floating rectangle on the desktop for the surface at its current place.
  std::optional<DesktopRect> floating_on_desktop(const Surface& s) const;
  std::optional<DesktopRect> floating_at(const Surface& s, SDL_Point at) const;
  void follow_layout(Surface& s, const CallSurfaceLayout& layout);
  void paint(Surface& s, CallSurface& widget, TextRenderer& text, const Theme& theme,
             Clock::time_point now);
  // Tells the widget the surface lies where this side last put it or saw it.
  void tell_placed(Surface& s, CallSurface& widget);
  void press(Surface& s, const SDL_MouseButtonEvent& e, Widget& root, crdt::Document& doc,
             ToolkitCtx& ctx, bool& changed);
  void drag_to(Surface& s, CallSurface& widget);
  void release(Surface& s, CallSurface& widget);
  // Rewrites a surface window's event as the main window's; false for kinds it cannot carry.
  bool to_main_window(SDL_Event& event, const Surface& s);

  SDL_Window* main_;
  std::vector<Surface> surfaces_;
  std::optional<Rect> chrome_told_;
  Uint32 main_buttons_ = 0;  // held since a press in the main window
};

}  // namespace vesk_ui::sdl
