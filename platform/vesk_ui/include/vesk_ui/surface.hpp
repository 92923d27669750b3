#pragma once

#include "vesk_ui/color.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"

// Shared painters for raised surfaces: cards, their edges, separators and shadows.
namespace vesk_ui::surface {

// A subtle edge line for a surface of colour `bg`; `strength` scales its opacity.
Color edge_on(Color bg, float strength = 1.0f);
// A filled rounded card with a hairline edge.
void card(Scene& scene, const Affine& t, const Rect& rect, double radius, Color fill);
// A horizontal divider centred in a band `thickness` tall around y, in the edge colour of `on`.
void separator(Scene& scene, const Affine& t, double x0, double x1, double y, double thickness,
               Color on);
// A soft drop shadow under a rounded rectangle.
void shadow(Scene& scene, const Affine& t, const Rect& rect, double radius);
// The crisp border of a floating panel of colour `bg`, on the pixel row just inside its edge:
// light on dark panels, dark on light ones, so the panel stands apart from a ground of its own
// colour.
void panel_border(Scene& scene, const Affine& t, const Rect& rect, double radius, Color bg);
// A faint light ring one pixel inside a rounded rectangle's edge (inside its border), which lifts
// a dark panel off the window; it vanishes on light panels, whose border and shadow suffice.
void edge_outline(Scene& scene, const Affine& t, const Rect& rect, double radius);

}  // namespace vesk_ui::surface
