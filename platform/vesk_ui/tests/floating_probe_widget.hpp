/*
 * Paints a draggable panel into its window, then moves it onto a surface of its own once a drag
 * leaves the window, recording each step for a test thread to read. Each draw repaints the panel
 * unless the surface is detached and reported shown, and rebuilds hits_ for the header and the
 * button. Pointer moves drive FloatingPlacement's drag, and each move it reports as leaving the
 * window queues a CallSurfaceRequest in pending_. The caller takes that request, asks for layouts
 * and paints the detached panel, then answers with surface events. Those events place, adopt or
 * reattach the panel and bump counters in seen_. One mutex guards all of this state, because
 * seen() runs on another thread.
 */
#pragma once
// A widget with a floating panel, for driving call surfaces the way a call window does: the
// panel (a header to drag it by, a body and one button) sits in the window until a drag leaves
// the window, then asks for a surface of its own and paints itself there.

#include <SDL.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_ui/call_surface.hpp"
#include "vesk_ui/floating_placement.hpp"
#include "vesk_ui/path.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui::testing {

inline const Color kFloatGround = Color::from_rgb(0x203040);
inline const Color kFloatHeader = Color::from_rgb(0xC03030);
inline const Color kFloatBody = Color::from_rgb(0x3050A0);
inline const Color kFloatButton = Color::from_rgb(0x30C060);
inline constexpr const char* kFloatSurfaceId = "probe-call:1";
inline constexpr const char* kFloatSurfaceTitle = "Probe call";
inline constexpr const char* kFloatButtonId = "probe.button";

class FloatingProbe final : public Widget, public CallSurface {
 public:
  FloatingProbe() {
    placement_.set_size(200, 120);
    // These are the same 12/40/12/60 margins that panel() adds around the floating rect.
    placement_.set_attached_chrome({12, 40, 12, 60});
  }

  // What the test thread may read while the window runs.
  struct Seen {
    int draws = 0;
    bool detached = false;
    bool dragging = false;
    bool shown = false;
    bool reported = false;
    Rect floating;
    std::optional<Rect> chrome;
    int placed = 0;
    int adopted = 0;
    int closed = 0;
    int dropped = 0;
    int activations = 0;
  };
  // Copies seen_ under the lock and fills the placement fields live, so each snapshot is
  // consistent. The floating rect uses the bounds from the last draw, which are
  // default-constructed before any draw.
  Seen seen() const {
    std::lock_guard lock(mutex_);
    Seen s = seen_;
    s.detached = placement_.is_detached();
    s.dragging = placement_.is_dragging();
    s.floating = placement_.rect(bounds_, {});
    return s;
  }

  // The next surface the widget asks for is one the display cannot give.
  void refuse_next_surface() {
    std::lock_guard lock(mutex_);
    refuse_next_ = true;
  }

  // hits_ is cleared on every draw, so a press only hits what was last painted in the window.
  // Between detaching and a SurfacePlaced with shown set, the panel still paints here.
  void draw(Scene& scene, const Rect& bounds, TextRenderer&, const Theme&, DrawCtx& ctx) override {
    std::lock_guard lock(mutex_);
    ++seen_.draws;
    bounds_ = bounds;
    scene.fill(ctx.transform, Path::rect(bounds), kFloatGround);
    hits_.clear();
    if (!(seen_.shown && placement_.is_detached())) paint_panel(scene, ctx.transform, hits_);
  }

  void handle_event(const InputEvent& event, const Modifiers&, crdt::Document&, double scale_factor,
                    ToolkitCtx&, bool& handled) override {
    std::lock_guard lock(mutex_);
    handled = true;
    if (const auto* moved = std::get_if<PointerMoved>(&event)) {
      // Converts to logical units, so x 300 at scale 2 becomes 150. A later press uses this stored
      // position, since the button event carries none.
      pointer_ = {moved->x / scale_factor, moved->y / scale_factor};
      // Each move that update_drag reports overwrites pending_ with a fresh request, so only the
      // latest rect is handed out.
      if (placement_.is_dragging() && placement_.update_drag(pointer_, {}, bounds_))
        pending_ = request();
    } else if (const auto* button = std::get_if<PointerButton>(&event)) {
      // handled is already true, so other buttons are swallowed too.
      if (button->button != PointerButtonKind::Primary) return;
      if (button->state == ElementState::Released) {
        // Any primary release ends the drag, even if none was started.
        placement_.end_drag({});
        return;
      }
      const SurfaceHit* hit = surface_hit_at(hits_, pointer_);
      // Only a press on the header, the Drag hit, starts a drag.
      if (hit && hit->role == SurfaceHitRole::Drag) placement_.begin_drag(pointer_, bounds_, {});
    }
  }

  bool perform_semantic_action(std::string_view id, const SemanticAction&, crdt::Document&,
                               ToolkitCtx&) override {
    std::lock_guard lock(mutex_);
    if (id != kFloatButtonId) return false;
    ++seen_.activations;
    return true;
  }

  bool needs_animation_frame() const override {
    std::lock_guard lock(mutex_);
    return placement_.is_dragging() || placement_.is_handoff_animating();
  }

  const CallSurface* as_call_surface() const override { return this; }
  CallSurface* as_call_surface_mut() override { return this; }

  // std::exchange clears pending_, so each request is returned once. With refuse_next_ set, the
  // hint is set only when a request is actually going out, and refusing_ marks it to be cleared.
  std::optional<CallSurfaceRequest> take_pending_call_event() override {
    std::lock_guard lock(mutex_);
    if (pending_ && refuse_next_) {
      // No display has this visual: the window the toolkit opens next cannot be made.
      SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "0x7fffffff");
      refusing_ = true;
      refuse_next_ = false;
    }
    return std::exchange(pending_, std::nullopt);
  }

  void paint_call_surface(CallSurfacePainter& painter, SurfaceHits& hits) override {
    std::lock_guard lock(mutex_);
    if (placement_.is_detached()) paint_panel(painter.scene, painter.ctx.transform, hits);
  }

  std::vector<CallSurfaceLayout> call_surface_layout() const override {
    std::lock_guard lock(mutex_);
    // Clears the hint on the next layout query, so only the window opened between the two calls is
    // affected.
    if (refusing_) {
      SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
      refusing_ = false;
    }
    // No surfaces while attached. Once detached there is exactly one, with the floating rect and
    // outer().
    if (!placement_.is_detached()) return {};
    return {{kFloatSurfaceId, floating(), outer(), false}};
  }

  std::optional<std::string> call_surface_id() const override { return kFloatSurfaceId; }

  void set_attached_chrome_rect(const Rect& rect) override {
    std::lock_guard lock(mutex_);
    seen_.chrome = rect;
  }

  void handle_call_surface_event(const CallSurfaceEvent& event) override {
    std::lock_guard lock(mutex_);
    if (surface_id_of(event) != kFloatSurfaceId) return;
    if (const auto* placed = std::get_if<SurfacePlaced>(&event)) {
      // A rect that protocol_rect rejects is dropped without counting or moving the panel.
      std::optional<Rect> r = floating_surface::protocol_rect(placed->rect, placed->origin);
      if (!r) return;
      ++seen_.placed;
      placement_.place_on_desktop(*r);
      placement_.clear_transient_markers();
      placement_.set_origin(placed->origin);
      seen_.shown = placed->shown;
    } else if (std::holds_alternative<SurfaceRectReported>(event)) {
      seen_.reported = placement_.is_detached();
    } else if (std::holds_alternative<SurfaceAdopted>(event)) {
      ++seen_.adopted;
      placement_.confirm_app_adoption(bounds_);
    } else {
      // Any event that is not placed, reported or adopted counts as closed or dropped and pulls
      // the panel back into the window.
      ++(std::holds_alternative<SurfaceClosed>(event) ? seen_.closed : seen_.dropped);
      placement_.reattach_to_app(bounds_, bounds_);
    }
  }

 private:
  Rect floating() const { return placement_.rect(bounds_, {}); }
  Rect panel() const {
    Rect f = floating();
    // For a floating rect of 0,0,200,120 the panel is -12,-40,212,180.
    return {f.x0 - 12, f.y0 - 40, f.x1 + 12, f.y1 + 60};
  }
  // outer() is the panel inset by -8. The same rect goes into both the request and the layout.
  Rect outer() const { return panel().inset(-8); }

  CallSurfaceRequest request() const {
    Rect f = floating();
    return {kFloatSurfaceId,
            kFloatSurfaceTitle,
            "org.example.Probe",
            "probe",
            f,
            f.width(),
            f.height(),
            true,
            outer()};
  }

  // For floating 0,0,200,120, the header is -12,-40,212,-10, inside the 40 margin above. The
  // button is 20,135,80,165, in the 60 margin below.
  void paint_panel(Scene& scene, const Affine& t, SurfaceHits& hits) const {
    Rect p = panel();
    Rect f = floating();
    Rect header{p.x0, p.y0, p.x1, p.y0 + 30};
    Rect button{f.x0 + 20, f.y1 + 15, f.x0 + 80, f.y1 + 45};
    scene.fill(t, Path::rect(p), kFloatBody);
    scene.fill(t, Path::rect(header), kFloatHeader);
    scene.fill(t, Path::rect(button), kFloatButton);
    hits.push_back({header, "probe.handle", SurfaceHitRole::Drag});
    // This id is the one perform_semantic_action accepts.
    hits.push_back({button, kFloatButtonId, SurfaceHitRole::Activate});
  }

  mutable std::mutex mutex_;
  FloatingPlacement placement_;
  Rect bounds_;
  Point pointer_;
  SurfaceHits hits_;  // the window's own, from the last draw
  std::optional<CallSurfaceRequest> pending_;
  bool refuse_next_ = false;
  // mutable because the const call_surface_layout resets it.
  mutable bool refusing_ = false;
  Seen seen_;
};

}  // namespace vesk_ui::testing
