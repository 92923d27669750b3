#pragma once
// Where a floating panel (a call's video with its controls) sits: attached inside its window,
// or detached on the desktop as a surface of its own. The person drags it by its handle; a drag
// that leaves the window hands the panel out to the desktop, and a detached panel dragged back
// over the window, closed or adopted returns with a short animation.

#include <chrono>
#include <optional>

#include "vesk_ui/floating_surface.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/transition.hpp"

namespace vesk_ui {

// How far the panel's chrome reaches beyond its floating rectangle on each side. An attached
// panel keeps its chrome inside the area it is attached to.
struct ChromeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const ChromeInsets&) const = default;
};

class FloatingPlacement {
 public:
  using Clock = std::chrono::steady_clock;

  // The floating size while attached.
  explicit FloatingPlacement(double width = 360, double height = 220);

  void set_size(double width, double height);
  double width() const { return width_; }
  double height() const { return height_; }
  void set_attached_chrome(const ChromeInsets& insets) { chrome_ = insets; }
  const ChromeInsets& attached_chrome() const { return chrome_; }

  // The floating rectangle in window coordinates. `attached_area` is the part of the window the
  // panel attaches to; the window's `bounds` when it is empty. A detached panel lies where the
  // desktop put it, possibly outside the window.
  Rect rect(const Rect& bounds, const Rect& attached_area) const;

  bool is_detached() const { return detached_; }
  bool is_dragging() const { return drag_.has_value(); }
  // The drag left the window while attached: the panel waits for a surface of its own.
  bool is_leaving_window() const { return leaving_; }
  // A detached panel is dragged over the window: it waits to be taken back.
  bool is_hovering_window() const { return hovering_; }
  // The window's top-left on the desktop when the surface was last placed.
  DesktopPoint origin() const { return origin_; }

  // A press on the panel's handle (window coordinates).
  void begin_drag(Point pointer, const Rect& bounds, const Rect& attached_area);
  // The panel follows the pointer. True when the drag crossed the window's edge so that the
  // desktop must act: out of the window while attached (the panel wants a surface of its own),
  // or back over it while detached (the surface wants to be taken back).
  bool update_drag(Point pointer, const Rect& attached_area, const Rect& bounds);
  // The release. An attached panel stays where it was dropped (inside its area), or returns to
  // its place when it left the window and no surface took it; a detached panel dropped over
  // the window is taken back there.
  void end_drag(const Rect& attached_area, Clock::time_point now = Clock::now());

  // The desktop placed the panel's surface at `rect` (window coordinates): the placement is
  // detached there. A detached drag in progress continues from where the surface now is; a
  // drag that was handing the panel out goes on as a detached drag.
  void place_on_desktop(const Rect& rect);
  // Forgets that a drag was leaving or hovering over the window.
  void clear_transient_markers();
  void set_origin(DesktopPoint origin) { origin_ = origin; }

  // Detached at `rect` without a desktop's answer (screenshots).
  void detach_to_desktop(const Rect& rect);
  // The window took the surface back where it is now.
  void confirm_app_adoption(const Rect& bounds, Clock::time_point now = Clock::now());
  // The surface was asked back (closed, refused, dropped on the window): the panel returns to
  // its attached place. Refused while a drag hands it out, the drag goes on inside the window
  // and does not ask for a surface again.
  void reattach_to_app(const Rect& bounds, const Rect& attached_area,
                       Clock::time_point now = Clock::now());
  // Ends any drag and hand-over: attached, nothing moving (a call that ended).
  void clear_drag_and_handoff();

  bool is_handoff_animating(Clock::time_point now = Clock::now()) const;
  // Maps the panel drawn at its rectangle to where it shows now: on its way back from where it
  // was handed back, slightly smaller while it hovers over the window to be taken back.
  Affine presentation_transform(const Rect& bounds, const Rect& attached_area,
                                Clock::time_point now = Clock::now()) const;
  // Pins the hand-back animation `since_start` into its movement, for reviews.
  void pin_handoff_for_visual_review(std::chrono::milliseconds since_start);

 private:
  struct Drag {
    Point anchor;
    Point pointer;
    Rect start;
    Rect current;
    Rect bounds;
    bool refused = false;  // the desktop refused to take the panel out during this drag
  };

  const Rect& area_or(const Rect& bounds, const Rect& attached_area) const;
  // The attached rectangle at the stored position, kept inside the area with its chrome.
  Rect attached_rect(const Rect& area) const;
  Rect clamp_into(const Rect& area, Rect r) const;
  // Remembers `r` (clamped) as the attached position within `area`.
  void attach_at(const Rect& area, const Rect& r);
  void hand_back_from(const Rect& shown, Clock::time_point now);

  double width_;
  double height_;
  ChromeInsets chrome_;
  // Attached position as fractions of the area's size, so it keeps its place when the window
  // is resized.
  double attached_fx_;
  double attached_fy_;
  bool detached_ = false;
  Rect detached_rect_;
  DesktopPoint origin_;
  std::optional<Drag> drag_;
  bool leaving_ = false;
  bool hovering_ = false;
  Transition handoff_;
  Rect handoff_from_;
};

}  // namespace vesk_ui
