#pragma once
// Surfaces of their own on the desktop: the integer rectangles the desktop speaks in, and their
// conversion into a window's coordinates.

#include <cstdint>
#include <optional>

#include "vesk_ui/geometry.hpp"

namespace vesk_ui {

// A point on the desktop, in the desktop's whole units (the window's logical pixels).
struct DesktopPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const DesktopPoint&) const = default;
};

// A rectangle on the desktop: top-left corner and size, as windowing protocols give them.
struct DesktopRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const DesktopRect&) const = default;
};

namespace floating_surface {

// The largest side a surface may have, and how far from the desktop's origin a corner may lie;
// anything beyond is no rectangle a desktop gives.
inline constexpr std::int32_t kMaxExtent = 16384;
inline constexpr std::int32_t kMaxCoordinate = 1 << 20;

// The desktop rectangle in the coordinates of a window whose top-left corner lies at `origin`;
// none when the rectangle is empty, larger than a surface can be or far off any desktop.
std::optional<Rect> protocol_rect(const DesktopRect& desktop, DesktopPoint origin = {});

// The other way: a window rectangle on the desktop, rounded to whole units; none when it does
// not convert back (not finite, empty or out of range).
std::optional<DesktopRect> desktop_rect(const Rect& window_rect, DesktopPoint origin);

}  // namespace floating_surface
}  // namespace vesk_ui
