#pragma once
// A widget's floating call surface: the panel of a running call shown on the desktop as a window
// of its own. What the widget asks of the desktop, what the desktop answers, and the operations
// the toolkit reaches the widget's surface and call continuation through.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "crdt/document.hpp"
#include "vesk_ui/floating_surface.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text_renderer.hpp"
#include "vesk_ui/theme.hpp"

namespace vesk_ui {

struct DrawCtx;

// Asks for a surface of its own at the panel's place; for a surface already open, asks to take
// it back into the window. Rectangles are in the window's coordinates.
struct CallSurfaceRequest {
  std::string surface_id;
  std::string title;
  std::string owner;  // the application identifier
  std::string content_id;
  Rect placement;  // the floating rectangle
  double width = 0;
  double height = 0;
  // Above other windows, where the window manager allows.
  bool keep_above = true;
  // Everything the surface shows (the panel with its shadow); the placement when none.
  std::optional<Rect> outer;
  bool operator==(const CallSurfaceRequest&) const = default;
};

// The desktop's answers, each for one surface id.
// The surface lies at `rect` (the floating rectangle on the desktop) while the window's top-left
// is at `origin`; `shown` when the surface paints the panel.
struct SurfacePlaced {
  std::string surface_id;
  DesktopRect rect;
  DesktopPoint origin;
  bool shown = false;
};
// The surface is up and showing at `rect`.
struct SurfaceRectReported {
  std::string surface_id;
  DesktopRect rect;
};
// The window took the surface back.
struct SurfaceAdopted {
  std::string surface_id;
};
// The panel is asked back: the person closed its surface, or the desktop could not open it.
struct SurfaceClosed {
  std::string surface_id;
};
// The panel is asked back: the person dragged its surface onto the window.
struct SurfaceDroppedOnWindow {
  std::string surface_id;
};
using CallSurfaceEvent = std::variant<SurfacePlaced, SurfaceRectReported, SurfaceAdopted,
                                      SurfaceClosed, SurfaceDroppedOnWindow>;

const std::string& surface_id_of(const CallSurfaceEvent& event);

// A surface the widget wants on the desktop now: the floating rectangle, all it paints, and
// whether it stays a surface even while the panel is attached.
struct CallSurfaceLayout {
  std::string surface_id;
  Rect rect;
  Rect outer;
  bool pinned = false;
  bool operator==(const CallSurfaceLayout&) const = default;
};

// What a press on a surface does: activate the element (as a semantic action) or move the
// surface with the pointer.
enum class SurfaceHitRole : std::uint8_t { Activate, Drag };

// An interactive element the widget painted on its surface, in window coordinates.
struct SurfaceHit {
  Rect rect;
  std::string element_id;
  SurfaceHitRole role = SurfaceHitRole::Activate;
};
using SurfaceHits = std::vector<SurfaceHit>;

// The element a point falls on: the last recorded one that contains it (later ones are
// painted on top); none outside them all.
const SurfaceHit* surface_hit_at(const SurfaceHits& hits, Point p);

// What painting a surface needs. `ctx.transform` maps window coordinates into the surface.
struct CallSurfacePainter {
  Scene& scene;
  TextRenderer& text;
  const Theme& theme;
  DrawCtx& ctx;
};

// A widget's floating call surface, in slot order.
class CallSurface {
 public:
  virtual ~CallSurface() = default;

  // 0: the request the widget recorded since the last call, taken out.
  virtual std::optional<CallSurfaceRequest> take_pending_call_event() = 0;
  // 1: how opaque the surfaces are, 255 fully.
  virtual std::uint8_t call_surface_opacity() const;
  // 2: the parts of the surfaces that take pointer input (window coordinates); empty: all.
  virtual std::vector<Rect> call_surface_input_regions() const;
  // 3: paints what the surfaces show and records their interactive elements.
  virtual void paint_call_surface(CallSurfacePainter& painter, SurfaceHits& hits) = 0;
  // 4: the surfaces the widget wants now; a surface it no longer lists is closed.
  virtual std::vector<CallSurfaceLayout> call_surface_layout() const = 0;
  // 5: the id of the surface a running call has, none without a call.
  virtual std::optional<std::string> call_surface_id() const = 0;
  // 6: the part of the window the panel attaches to.
  virtual void set_attached_chrome_rect(const Rect& rect) = 0;
  // 7: a desktop answer; the widget ignores answers for surfaces not its own.
  virtual void handle_call_surface_event(const CallSurfaceEvent& event) = 0;
};

// A saved call: the widget's own bytes and the number of their format.
struct ContinuationRecord {
  std::uint32_t format = 0;
  std::string bytes;
  bool operator==(const ContinuationRecord&) const = default;
};

// Saving a running call and resuming a saved one, in slot order.
class CallContinuation {
 public:
  virtual ~CallContinuation() = default;
  // 0: none without a call that can be continued elsewhere.
  virtual std::optional<ContinuationRecord> save_call_continuation() const = 0;
  // 1: true when the record was taken as the call to resume.
  virtual bool restore_call_continuation(const ContinuationRecord& record,
                                         const crdt::Document& doc) = 0;
};

}  // namespace vesk_ui
