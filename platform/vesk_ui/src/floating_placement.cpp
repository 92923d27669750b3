/*
 * Places a panel that floats over the window and can be dragged out onto the desktop and back.
 * While attached, its position is kept as fractions of an area, so it follows that area's resizes;
 * while detached, it keeps a desktop rectangle. A drag moves the start rectangle with the pointer
 * and flags the first crossing of the window edge, and the caller answers with place_on_desktop,
 * reattach_to_app or confirm_app_adoption. A return into the window animates from where the panel
 * was last shown, through presentation_transform.
 */
#include "vesk_ui/floating_placement.hpp"

#include <algorithm>

namespace vesk_ui {
namespace {

// Where a new panel attaches: a little right of the middle, below the header.
constexpr double kDefaultFx = 0.505;
constexpr double kDefaultFy = 0.30;
// Slightly smaller while it hovers over the window, ready to be taken back.
constexpr double kHoverScale = 0.96;
const Motion kHandoffMotion{Curve::EaseOutCubic, 0.28};

Rect moved(const Rect& r, double dx, double dy) {
  return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

double lerp(double a, double b, double t) {
  return a + (b - a) * t;
}

}  // namespace

FloatingPlacement::FloatingPlacement(double width, double height)
    : width_(width), height_(height), attached_fx_(kDefaultFx), attached_fy_(kDefaultFy) {}

void FloatingPlacement::set_size(double width, double height) {
  width_ = std::max(width, 0.0);
  height_ = std::max(height, 0.0);
}

const Rect& FloatingPlacement::area_or(const Rect& bounds, const Rect& attached_area) const {
  return attached_area.is_empty() ? bounds : attached_area;
}

// Keeps the size and moves the rectangle inside the area minus chrome_. max() keeps each upper
// bound at or above its lower bound, as std::clamp needs, so a panel wider than the area pins to
// the left inset. Example: area x 0..1000, no chrome, width 400 allows x in 0..600, so 700 becomes
// 600.
Rect FloatingPlacement::clamp_into(const Rect& area, Rect r) const {
  double w = r.width();
  double h = r.height();
  double min_x = area.x0 + chrome_.left;
  double max_x = std::max(area.x1 - chrome_.right - w, min_x);
  double min_y = area.y0 + chrome_.top;
  double max_y = std::max(area.y1 - chrome_.bottom - h, min_y);
  double x = std::clamp(r.x0, min_x, max_x);
  double y = std::clamp(r.y0, min_y, max_y);
  return {x, y, x + w, y + h};
}

// Example: area 0..1000 by 0..600 with the default fractions puts the top-left at (505, 180)
// before clamping.
Rect FloatingPlacement::attached_rect(const Rect& area) const {
  double x = area.x0 + attached_fx_ * area.width();
  double y = area.y0 + attached_fy_ * area.height();
  return clamp_into(area, {x, y, x + width_, y + height_});
}

// Stores the clamped position as fractions of the area. An area with no width or height, or a NaN
// one, keeps the old fractions but still counts as attached.
void FloatingPlacement::attach_at(const Rect& area, const Rect& r) {
  detached_ = false;
  if (!(area.width() > 0) || !(area.height() > 0)) return;
  Rect kept = clamp_into(area, {r.x0, r.y0, r.x0 + width_, r.y0 + height_});
  attached_fx_ = (kept.x0 - area.x0) / area.width();
  attached_fy_ = (kept.y0 - area.y0) / area.height();
}

Rect FloatingPlacement::rect(const Rect& bounds, const Rect& attached_area) const {
  if (drag_) return drag_->current;
  if (detached_) return detached_rect_;
  return attached_rect(area_or(bounds, attached_area));
}

void FloatingPlacement::begin_drag(Point pointer, const Rect& bounds, const Rect& attached_area) {
  Rect start = rect(bounds, attached_area);
  drag_ = Drag{pointer, pointer, start, start, bounds, false};
  leaving_ = false;
  hovering_ = false;
}

// Returns true only on the first update after a crossing. That is leaving the window while
// attached, unless the desktop already refused this drag, or entering it while detached. Crossing
// back resets the flag, so a later crossing reports again.
bool FloatingPlacement::update_drag(Point pointer, const Rect&, const Rect& bounds) {
  if (!drag_) return false;
  drag_->pointer = pointer;
  drag_->bounds = bounds;
  drag_->current = moved(drag_->start, pointer.x - drag_->anchor.x, pointer.y - drag_->anchor.y);
  bool inside = bounds.contains(pointer);
  if (detached_) {
    detached_rect_ = drag_->current;
    if (inside && !hovering_) {
      hovering_ = true;
      return true;
    }
    if (!inside) hovering_ = false;
    return false;
  }
  if (!inside && !leaving_ && !drag_->refused) {
    leaving_ = true;
    return true;
  }
  if (inside) leaving_ = false;
  return false;
}

// Ends the drag in one of three ways. A detached panel dropped over the window attaches there with
// an animation. An attached panel dropped outside animates back to its unchanged attached place.
// Any other drop attaches where it lies.
void FloatingPlacement::end_drag(const Rect& attached_area, Clock::time_point now) {
  if (!drag_) return;
  Drag drag = *drag_;
  drag_.reset();
  const Rect& area = area_or(drag.bounds, attached_area);
  if (detached_) {
    detached_rect_ = drag.current;
    if (hovering_) {
      attach_at(area, drag.current);
      hand_back_from(drag.current, now);
    }
  } else if (leaving_) {
    // Out of the window and no surface took it: back to where it was.
    hand_back_from(drag.current, now);
  } else {
    attach_at(area, drag.current);
  }
  clear_transient_markers();
}

// While detached and dragging, both rectangles shift by the same offset, keeping the drag's
// relation to the pointer. On the first placement, start is set so that start plus the pointer's
// travel lands on r. Example: anchor (10,10), pointer (60,30), r at (500,400) gives a start at
// (450,380).
void FloatingPlacement::place_on_desktop(const Rect& r) {
  if (detached_ && drag_) {
    double dx = r.x0 - drag_->current.x0;
    double dy = r.y0 - drag_->current.y0;
    drag_->start = moved(drag_->start, dx, dy);
    drag_->current = moved(drag_->current, dx, dy);
    detached_rect_ = drag_->current;
    return;
  }
  detached_ = true;
  detached_rect_ = r;
  if (drag_) {
    // The drag that handed the panel out goes on from the surface's place.
    drag_->current = r;
    drag_->start = moved(r, drag_->anchor.x - drag_->pointer.x, drag_->anchor.y - drag_->pointer.y);
  }
}

void FloatingPlacement::clear_transient_markers() {
  leaving_ = false;
  hovering_ = false;
}

void FloatingPlacement::detach_to_desktop(const Rect& r) {
  detached_ = true;
  detached_rect_ = r;
  drag_.reset();
  clear_transient_markers();
}

void FloatingPlacement::hand_back_from(const Rect& shown, Clock::time_point now) {
  handoff_from_ = shown;
  handoff_.set_fixed(std::nullopt);
  handoff_.run_to(true, kHandoffMotion, now);
}

void FloatingPlacement::confirm_app_adoption(const Rect& bounds, Clock::time_point now) {
  if (!detached_) return;
  Rect shown = drag_ ? drag_->current : detached_rect_;
  attach_at(bounds, shown);
  clear_transient_markers();
  // A drag that brought it back goes on inside the window.
  if (!drag_) hand_back_from(shown, now);
}

void FloatingPlacement::reattach_to_app(const Rect&, const Rect&, Clock::time_point now) {
  if (!detached_) {
    // A hand-out the desktop refused: the drag goes on inside the window and does not ask
    // again.
    leaving_ = false;
    if (drag_) drag_->refused = true;
    return;
  }
  // Animates from wherever the panel was shown last: the drag's rectangle, or its desktop place.
  Rect shown = drag_ ? drag_->current : detached_rect_;
  detached_ = false;
  drag_.reset();
  clear_transient_markers();
  hand_back_from(shown, now);
}

void FloatingPlacement::clear_drag_and_handoff() {
  drag_.reset();
  clear_transient_markers();
  detached_ = false;
  detached_rect_ = {};
  origin_ = {};
  handoff_ = Transition{};
  handoff_from_ = {};
}

bool FloatingPlacement::is_handoff_animating(Clock::time_point now) const {
  return handoff_.animating_at(now);
}

// Handoff example: from width 200 to width 400. At p = 0 the scale is 0.5 and to's corner maps
// onto from's corner; at p = 0.5 the scale is 0.75 and the corner sits halfway. A zero or NaN
// width gives the identity.
Affine FloatingPlacement::presentation_transform(const Rect& bounds, const Rect& attached_area,
                                                 Clock::time_point now) const {
  Rect to = rect(bounds, attached_area);
  if (hovering_ && detached_) {
    Point c = to.center();
    return Affine::translate(c.x, c.y) * Affine::scale(kHoverScale) * Affine::translate(-c.x, -c.y);
  }
  double p = handoff_.progress_at(now);
  if (p >= 1.0 || !(to.width() > 0) || !(handoff_from_.width() > 0)) return Affine::identity();
  double s = lerp(handoff_from_.width() / to.width(), 1.0, p);
  double x = lerp(handoff_from_.x0, to.x0, p);
  double y = lerp(handoff_from_.y0, to.y0, p);
  return Affine::translate(x, y) * Affine::scale(s) * Affine::translate(-to.x0, -to.y0);
}

void FloatingPlacement::pin_handoff_for_visual_review(std::chrono::milliseconds since_start) {
  handoff_.pin_after(since_start);
}

}  // namespace vesk_ui
