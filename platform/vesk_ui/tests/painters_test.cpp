/*
 * Checks the painting helpers by rendering into small Scenes and reading pixels back:
 * Button::paint for its fill styles and label colour, the surface helpers for edges, separators,
 * shadows, panel borders and outlines, and a Scene that writes into pixels the caller owns. near's
 * tolerance absorbs antialiasing, and marked counts pixels that differ from a fill, to tell that a
 * label was drawn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vesk_ui/button.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/surface.hpp"
#include "vesk_ui/text_renderer.hpp"
#include "vesk_ui/theme.hpp"

namespace vesk_ui {
namespace {

// Every one of the four channels must differ by at most tol, compared by absolute difference.
bool near(Color a, Color b, float tol = 0.01f) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

// Pixels of the box that differ from `fill`: where a label was drawn.
int marked(Scene& scene, const Rect& box, Color fill) {
  int n = 0;
  // The box is half-open and truncated to whole pixels: {40, 14, 80, 38} covers 40 by 24, 960
  // pixels.
  for (int y = static_cast<int>(box.y0); y < static_cast<int>(box.y1); ++y)
    for (int x = static_cast<int>(box.x0); x < static_cast<int>(box.x1); ++x)
      if (!near(scene.pixel(x, y), fill, 0.05f)) ++n;
  return n;
}

TEST(Button, FilledStylesFollowEmphasisAndEnablement) {
  Theme theme = Theme::dark();
  TextRenderer text;
  struct Case {
    const char* what;
    int style;
    bool enabled, emphasised;
    bool filled;
    Color fill;
  };
  const std::vector<Case> cases = {
      {"plain filled", 1, true, false, true, theme.field_bg},
      {"emphasised", 1, true, true, true, theme.accent},
      {"disabled", 1, false, true, true, lerp_color(theme.field_bg, theme.panel_bg, 0.5f)},
      {"label only", 0, true, false, false, {}},
  };
  const Rect rect{10, 10, 110, 42};
  for (const Case& c : cases) {
    Scene scene(120, 52);
    Painter painter{scene, text};
    Button::paint(painter, theme, rect, c.style, 9, "Send", 14, c.enabled, c.emphasised);
    // (14, 26) lies four pixels inside the left edge at mid-height, where neither the rounding nor
    // the label reaches.
    Color corner_inside = scene.pixel(14, 26);  // left edge, clear of the label
    if (c.filled) {
      EXPECT_TRUE(near(corner_inside, c.fill)) << c.what;
      // The rectangle's own top-left pixel stays transparent because the corner is rounded.
      EXPECT_EQ(scene.pixel(10, 10).a, 0.0f) << c.what << ": rounded corner";
      // More than 20 pixels of the label area differ from the fill, so a label was drawn over it.
      EXPECT_GT(marked(scene, {40, 14, 80, 38}, c.fill), 20) << c.what << ": label drawn";
    } else {
      EXPECT_EQ(corner_inside.a, 0.0f) << c.what;
      // With no fill, the label is found against the transparent background instead.
      EXPECT_GT(marked(scene, {40, 14, 80, 38}, Color{0, 0, 0, 0}), 20) << c.what;
    }
  }
  // A label colour given by the caller wins.
  Scene scene(120, 52);
  Painter painter{scene, text};
  // The last argument sets the label colour; the block characters at size 20 cover the centre
  // pixel (60, 26).
  Button::paint(painter, theme, rect, 0, 9, "███", 20, true, false, Color{1, 0, 0, 1});
  EXPECT_TRUE(near(scene.pixel(60, 26), Color{1, 0, 0, 1}, 0.05f));
}

TEST(Surface, EdgesSeparatorsAndShadowsStayWhereTheyBelong) {
  Color dark = Color::from_rgb(0x1E1F24), light = Color::from_rgb(0xFFFFFF);
  // edge_on gives white over a dark colour and black over a light one; a larger second argument
  // raises its alpha.
  EXPECT_EQ(surface::edge_on(dark).to_rgb(), 0xFFFFFFu);
  EXPECT_EQ(surface::edge_on(light).to_rgb(), 0x000000u);
  EXPECT_GT(surface::edge_on(dark, 1.6f).a, surface::edge_on(dark).a);

  Scene scene(100, 100);
  // The separator runs from x 10 to 90 at y 50.5 and covers only row 50, with nothing above, below
  // or beyond its ends.
  surface::separator(scene, Affine::identity(), 10, 90, 50.5, 12, dark);
  Color line = scene.pixel(50, 50);
  EXPECT_GT(line.a, 0.0f);
  EXPECT_EQ(scene.pixel(50, 49).a, 0.0f);  // one pixel thin whatever the band
  EXPECT_EQ(scene.pixel(50, 51).a, 0.0f);
  EXPECT_EQ(scene.pixel(5, 50).a, 0.0f);
  EXPECT_EQ(scene.pixel(95, 50).a, 0.0f);

  Scene shadowed(100, 100);
  // A shadow of 8 around the square 30..70: below it, row 72 is darker than row 78, and row 95 is
  // untouched.
  surface::shadow(shadowed, Affine::identity(), {30, 30, 70, 70}, 8);
  EXPECT_GT(shadowed.pixel(50, 72).a, shadowed.pixel(50, 78).a);  // fades outwards
  EXPECT_GT(shadowed.pixel(50, 78).a, 0.0f);
  EXPECT_EQ(shadowed.pixel(50, 95).a, 0.0f);
  EXPECT_LT(shadowed.pixel(50, 72).a, 0.5f);  // soft, never a solid band
}

TEST(Surface, PanelBorderAndEdgeOutlineKeepToTheirPixelRowsInsideThePanel) {
  const Rect panel{10, 20, 90, 80};
  for (Color bg : {Color::from_rgb(0x25272D), Color::from_rgb(0xFFFFFF)}) {
    SCOPED_TRACE(bg.to_rgb());
    Scene border(100, 100);
    surface::panel_border(border, Affine::identity(), panel, 14, bg);
    const Color edge = border.pixel(50, 20);
    EXPECT_GT(edge.a, 0.1f);
    // Dark on a light panel, light on a dark one.
    EXPECT_EQ(edge.r > 0.5f, relative_luminance(bg) < 0.5);
    EXPECT_EQ(border.pixel(50, 19).a, 0.0f);  // nothing outside the panel
    EXPECT_EQ(border.pixel(50, 21).a, 0.0f);
    EXPECT_GT(border.pixel(10, 50).a, 0.1f);
    // (11, 21) sits inside the corner that the radius of 14 rounds off, so it stays empty.
    EXPECT_EQ(border.pixel(11, 21).a, 0.0f);  // the corner is rounded off
  }
  Scene outline(100, 100);
  surface::edge_outline(outline, Affine::identity(), panel, 14);
  // The outline keeps to row 21, one row inside the border's row 20, and is light.
  EXPECT_GT(outline.pixel(50, 21).a, 0.0f);  // one pixel in, inside the border's row
  EXPECT_GT(outline.pixel(50, 21).r, 0.5f);
  EXPECT_EQ(outline.pixel(50, 20).a, 0.0f);
  EXPECT_EQ(outline.pixel(50, 22).a, 0.0f);
  Scene tiny(10, 10);
  // A 2 by 2 outline and a border half a pixel wide both leave column 3 untouched.
  surface::edge_outline(tiny, Affine::identity(), {2, 2, 4, 4}, 14);  // nothing left inside
  surface::panel_border(tiny, Affine::identity(), {2, 2, 2.5, 9}, 14, Color{});
  for (int y = 0; y < 10; ++y) EXPECT_EQ(tiny.pixel(3, y).a, 0.0f);
}

TEST(Scene, PaintsIntoBorrowedPixels) {
  const int w = 16, h = 8, stride = w * 4;
  // Four bytes per pixel, rows packed without padding.
  std::vector<unsigned char> pixels(stride * h, 0);
  {
    Scene scene(pixels.data(), w, h, stride);
    scene.fill(Affine::identity(), Path::rect({0, 0, 8, 8}), Color{0, 0, 1, 1});
    // Flushed inside the scope, before the Scene is gone and the buffer is read.
    scene.flush();
  }
  auto argb = [&](int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, &pixels[y * stride + x * 4], 4);
    return v;
  };
  // Opaque blue reads as 0xFF0000FF: alpha in the top byte, blue in the lowest. Pixel 12 lies
  // outside the rectangle, which is 8 wide, so it stays 0.
  EXPECT_EQ(argb(2, 2), 0xFF0000FFu);  // the ARGB8888 an SDL streaming texture takes
  EXPECT_EQ(argb(12, 2), 0u);
}

}  // namespace
}  // namespace vesk_ui
