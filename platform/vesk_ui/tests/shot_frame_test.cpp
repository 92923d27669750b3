/*
 * Tests ShotFrame, which renders a widget offscreen and writes the result as a PNG. Each test
 * calls sync, then layout, which returns an error only on failure, then draw, optionally
 * draw_floating_surfaces, and then write_png or a read of scene pixels. The checks read the PNG
 * back with PngImage, or read the scene directly, and compare colours near the probe widget's
 * known shapes. Further tests cover how requested sizes are clamped, the theme's ground showing
 * where nothing is painted, a layout error, an unwritable path, and a floating surface that moves
 * out of the window once the desktop places it.
 */
#include "vesk_ui/shot_frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "floating_probe_widget.hpp"
#include "png_reader.hpp"
#include "probe_widget.hpp"
#include "temp_dir.hpp"

namespace vesk_ui {
namespace {

using testing::kProbeCircleX;
using testing::kProbeCircleY;
using testing::kProbeGreen;
using testing::kProbeGround;
using testing::kProbeRed;
using testing::kProbeRedRect;
using testing::near;
using testing::PngImage;
using testing::ProbeWidget;
using testing::TempDir;

// Pixels in a box that are not the ground colour: where text was drawn.
int inked_pixels(const PngImage& png, int x0, int y0, int x1, int y1) {
  // Counts pixels in the half-open box [x0,x1)×[y0,y1) that differ from the probe's ground colour
  // by more than the 0.1 tolerance.
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!near(png.pixel(x, y), kProbeGround, 0.1f)) ++n;
  return n;
}

TEST(ShotFrame, RendersTheWidgetIntoAPngOfTheRequestedSize) {
  struct Case {
    ShotSize size;
    ThemeKind theme;
  };
  // Both themes appear, along with sizes from small to large and an odd, tall size where height
  // exceeds width.
  const Case cases[] = {{{320, 200}, ThemeKind::Dark},
                        {{640, 480}, ThemeKind::Light},
                        {{1280, 800}, ThemeKind::Dark},
                        {{333, 1001}, ThemeKind::Dark}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    ProbeWidget widget;
    ShotFrame frame(shot_theme({c.theme}), c.size);
    frame.sync(widget);
    ASSERT_FALSE(frame.layout(widget).has_value());
    frame.draw(widget);
    frame.draw_floating_surfaces(widget);
    // Every case writes to the same file, so each PNG replaces the one before it and is read back
    // before the next case.
    std::string path = dir.file("shot.png");
    ASSERT_FALSE(frame.write_png(path).has_value());

    // The widget ran once on a fresh document, laid out over the whole image, allowed to write.
    EXPECT_EQ(widget.syncs, 1);
    EXPECT_EQ(widget.draws, 1);
    EXPECT_EQ(widget.first_sync_keys, 0u);
    EXPECT_TRUE(widget.may_write);
    EXPECT_EQ(widget.present_users, 0u);
    EXPECT_DOUBLE_EQ(widget.drawn_bounds.x1, c.size.width);
    EXPECT_DOUBLE_EQ(widget.drawn_bounds.y1, c.size.height);
    EXPECT_DOUBLE_EQ(widget.widget_bounds().x1, c.size.width);
    EXPECT_DOUBLE_EQ(widget.drawn_scale, 1.0);

    PngImage png(path);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.width(), static_cast<int>(c.size.width));
    EXPECT_EQ(png.height(), static_cast<int>(c.size.height));
    Point red = kProbeRedRect.center();
    EXPECT_TRUE(near(png.pixel(static_cast<int>(red.x), static_cast<int>(red.y)), kProbeRed));
    EXPECT_TRUE(near(png.pixel(static_cast<int>(kProbeCircleX), static_cast<int>(kProbeCircleY)),
                     kProbeGreen));
    // Two pixels in from the bottom-right corner is still ground, so the widget's ground fills the
    // image at every size.
    EXPECT_TRUE(
        near(png.pixel(static_cast<int>(c.size.width) - 2, static_cast<int>(c.size.height) - 2),
             kProbeGround));
    // Just outside the red rectangle's corner: ground, not red.
    EXPECT_TRUE(near(
        png.pixel(static_cast<int>(kProbeRedRect.x1) + 2, static_cast<int>(kProbeRedRect.y1) + 2),
        kProbeGround));
    // The box spanning x 20–160 and y 100–135 must hold over 100 non-ground pixels, showing that
    // text was rendered.
    EXPECT_GT(inked_pixels(png, 20, 100, 160, 135), 100) << "the text left no ink";
  }
}

TEST(ShotFrame, SizesAreKeptWithinWhatCanBeAllocated) {
  struct Case {
    ShotSize asked, got;
  };
  // A zero size is raised to kMinShotSide on both sides, and a side above kMaxShotSide is cut to
  // it; a square of two maximum sides keeps its width but its height drops to 4096, so a limit
  // beyond the per-side one applies.
  const Case cases[] = {{{0, 0}, {kMinShotSide, kMinShotSide}},
                        {{kMaxShotSide + 1, 100}, {kMaxShotSide, 100}},
                        {{100, 4000000000u}, {100, kMaxShotSide}},
                        {{kMaxShotSide, kMaxShotSide}, {kMaxShotSide, 4096}},
                        {{1280, 800}, {1280, 800}}};
  for (const Case& c : cases) {
    ShotFrame frame(shot_theme({}), c.asked);
    EXPECT_EQ(frame.size(), c.got);
    // The scene is allocated at the clamped size, not the one asked for.
    EXPECT_EQ(frame.scene().width(), static_cast<int>(c.got.width));
    EXPECT_EQ(frame.scene().height(), static_cast<int>(c.got.height));
  }
}

// Paints nothing of its own.
class BlankWidget final : public Widget {
 public:
  void draw(Scene&, const Rect&, TextRenderer&, const Theme&, DrawCtx&) override {}
};

TEST(ShotFrame, WhatTheWidgetLeavesUnpaintedIsTheThemesWindowGround) {
  TempDir dir;
  for (ThemeKind kind : {ThemeKind::Dark, ThemeKind::Light}) {
    BlankWidget widget;
    ShotFrame frame(shot_theme({kind}), {64, 48});
    frame.sync(widget);
    ASSERT_FALSE(frame.layout(widget).has_value());
    frame.draw(widget);
    std::string path = dir.file("blank.png");
    ASSERT_FALSE(frame.write_png(path).has_value());
    PngImage png(path);
    ASSERT_TRUE(png.ok());
    Color want = (kind == ThemeKind::Dark ? Theme::dark() : Theme::light()).window_bg;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 47}, std::pair{30, 20}}) {
      EXPECT_TRUE(near(png.pixel(x, y), want.with_alpha(1.0f))) << x << "," << y;
    }
  }
  // Without this the per-theme check above would pass even if both themes shared a ground colour.
  EXPECT_FALSE(near(Theme::dark().window_bg, Theme::light().window_bg)) << "themes must differ";
}

// Returns a node the tree does not have.
class BrokenLayoutWidget final : public Widget {
 public:
  // A node id the empty tree does not hold, so layout fails; the test expects 41 to appear in the
  // error's text.
  layout::NodeId build_layout(layout::LayoutTree&, WidgetRegistry&) override { return 41; }
  void draw(Scene&, const Rect&, TextRenderer&, const Theme&, DrawCtx&) override {}
};

TEST(ShotFrame, ALayoutFailureIsReportedAsText) {
  BrokenLayoutWidget widget;
  ShotFrame frame(shot_theme({}), {100, 100});
  frame.sync(widget);
  std::optional<LayoutError> error = frame.layout(widget);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->display().find("41"), std::string::npos) << error->display();
}

TEST(ShotFrame, AnUnwritablePathIsAnError) {
  ShotFrame frame(shot_theme({}), {10, 10});
  // A directory that does not exist cannot be written into; the error message has to name the path
  // it failed on.
  std::optional<std::string> error = frame.write_png("/nonexistent-dir/x/shot.png");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("/nonexistent-dir/x/shot.png"), std::string::npos);
}

TEST(ShotFrame, PaintsADetachedSurfaceWhereTheDesktopPutIt) {
  testing::FloatingProbe widget;
  ShotFrame frame(shot_theme({}), {900, 500});
  frame.sync(widget);
  ASSERT_FALSE(frame.layout(widget).has_value());
  frame.draw(widget);
  // Attached, the window paints the panel itself and there is no surface to add.
  frame.draw_floating_surfaces(widget);
  // Before any placement the window paints the panel itself, so the header colour shows at
  // 500,125.
  EXPECT_EQ(frame.scene().pixel(500, 125).to_rgb(), testing::kFloatHeader.to_rgb());

  widget.handle_call_surface_event(
      SurfacePlaced{testing::kFloatSurfaceId, {660, 250, 200, 120}, {0, 0}, true});
  frame.draw(widget);
  // Once the surface is placed outside, the window's own drawing leaves the panel out and shows
  // ground at 500,125.
  EXPECT_EQ(frame.scene().pixel(500, 125).to_rgb(), testing::kFloatGround.to_rgb());
  frame.draw_floating_surfaces(widget);
  // The panel's header spans the 30 px from 40 above the floating rectangle.
  EXPECT_EQ(frame.scene().pixel(760, 225).to_rgb(), testing::kFloatHeader.to_rgb());
  // x 760 is the middle of the placed rectangle (660 + 200 / 2); y 300 lies inside its 250–370
  // span and shows the body colour.
  EXPECT_EQ(frame.scene().pixel(760, 300).to_rgb(), testing::kFloatBody.to_rgb());
}

}  // namespace
}  // namespace vesk_ui
