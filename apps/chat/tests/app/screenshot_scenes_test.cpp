// Every screenshot scene rendered as the program renders it, in both themes, and checked for
// what its set-up must show: by the theme colour a region must have where a colour proves it, and
// against the default scene where the proof is that something moved or appeared.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <vesk_ui/color.hpp>
#include <vesk_ui/theme.hpp>

#include "app/draw/call_tile_paint.hpp"
#include "app/screenshot_scenes.hpp"
#include "png_reader.hpp"
#include "temp_dir.hpp"

namespace chat::app {
namespace {

using vesk_ui::Color;
using vesk_ui::Theme;
using vesk_ui::ThemeKind;
using vesk_ui::testing::near;
using vesk_ui::testing::PngImage;
using vesk_ui::testing::TempDir;

struct Box {
  int x0, y0, x1, y1;
};

// The shots of one theme, rendered once for all the checks.
class Shots {
 public:
  explicit Shots(ThemeKind kind) : kind_(kind) {}

  const PngImage& of(const std::string& scene) {
    auto found = shots_.find(scene);
    if (found != shots_.end()) return *found->second;
    const std::string path = dir_.file(scene + ".png");
    vesk_ui::ShotRequest request;
    request.output = path;
    request.scene = scene;
    request.theme.kind = kind_;
    testing::internal::CaptureStdout();
    const std::optional<std::string> error = render_screenshot(request);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, std::nullopt) << scene;
    return *shots_.emplace(scene, std::make_unique<PngImage>(path)).first->second;
  }

 private:
  ThemeKind kind_;
  TempDir dir_;
  std::map<std::string, std::unique_ptr<PngImage>> shots_;
};

int count_near(const PngImage& png, Box b, Color color, float tolerance = 0.03f) {
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += near(png.pixel(x, y), color, tolerance) ? 1 : 0;
  return n;
}

int count_differing(const PngImage& a, const PngImage& b, Box box) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) n += near(a.pixel(x, y), b.pixel(x, y), 0.01f) ? 0 : 1;
  return n;
}

int area(Box b) {
  return (b.x1 - b.x0) * (b.y1 - b.y0);
}

// The message list, the sidebar and the details pane of a 1280 x 800 window.
constexpr Box kMessages{330, 70, 1270, 700};
constexpr Box kSidebar{70, 60, 316, 740};
constexpr Box kDetails{924, 60, 1280, 800};
constexpr Box kWindow{0, 0, 1280, 800};

struct SceneCheck {
  const char* scene;
  std::function<void(Shots&, const Theme&)> check;
};

const std::vector<SceneCheck>& scene_checks() {
  static const std::vector<SceneCheck> checks = {
      {"narrow",
       [](Shots& s, const Theme& t) {
         // No rail, no sidebar: the window's ground where they would be.
         EXPECT_TRUE(near(s.of("narrow").pixel(30, 400), t.window_bg));
         EXPECT_TRUE(near(s.of("narrow").pixel(200, 600), t.window_bg));
       }},
      {"history",
       [](Shots& s, const Theme&) {
         // Scrolled back: the list shows other rows than the newest.
         EXPECT_GT(count_differing(s.of("history"), s.of("compact"), kMessages),
                   area(kMessages) / 20);
         EXPECT_EQ(count_differing(s.of("history"), s.of("compact"), kSidebar), 0);
       }},
      {"compact",
       [](Shots& s, const Theme& t) {
         EXPECT_TRUE(near(s.of("compact").pixel(30, 400), t.rail_bg));
         EXPECT_TRUE(near(s.of("compact").pixel(200, 600), t.panel_bg));
         EXPECT_TRUE(near(s.of("compact").pixel(1250, 460), t.window_bg));
       }},
      {"starter",
       [](Shots& s, const Theme&) {
         // The first-run workspace, not the demo's: other conversations, other messages.
         EXPECT_GT(count_differing(s.of("starter"), s.of("compact"), kSidebar),
                   area(kSidebar) / 50);
         EXPECT_GT(count_differing(s.of("starter"), s.of("compact"), kMessages),
                   area(kMessages) / 20);
       }},
      {"people",
       [](Shots& s, const Theme& t) {
         const PngImage& shot = s.of("people");
         EXPECT_TRUE(near(shot.pixel(1100, 500), t.panel_bg)) << "the people pane";
         // Its rows: names in the primary text colour.
         EXPECT_GT(count_near(shot, {976, 60, 1270, 330}, t.text_primary, 0.08f), 100);
       }},
      {"thread-narrow",
       [](Shots& s, const Theme& t) {
         const PngImage& shot = s.of("thread-narrow");
         EXPECT_TRUE(near(shot.pixel(1100, 680), t.panel_bg)) << "the thread pane";
         EXPECT_GT(count_differing(shot, s.of("people"), kDetails), area(kDetails) / 20);
         // The picture in the thread's first message is loaded, not its placeholder: the
         // call grid's dark ground, where a placeholder is the panel colour.
         EXPECT_GT(count_near(shot, {990, 150, 1250, 270}, Color::from_rgb(0x221815), 0.05f),
                   500);
       }},
      {"collaboration",
       [](Shots& s, const Theme& t) {
         const PngImage& shot = s.of("collaboration");
         // In the call: the header's call button is filled with the accent colour.
         EXPECT_GT(count_near(shot, {834, 14, 906, 46}, t.accent, 0.05f), 200);
         // The thread pane, and the docked call panel over the window.
         EXPECT_TRUE(near(shot.pixel(1100, 680), t.panel_bg));
         EXPECT_GT(count_differing(shot, s.of("thread-narrow"), {640, 200, 1010, 610}),
                   150 * 150);
       }},
      {"context",
       [](Shots& s, const Theme& t) {
         // The conversation menu opened at (240, 230): its panel, its destructive first item.
         const PngImage& shot = s.of("context");
         EXPECT_TRUE(near(shot.pixel(350, 320), t.popover_bg));
         EXPECT_GT(count_near(shot, {250, 238, 330, 262}, t.danger, 0.12f), 20) << "Delete";
         EXPECT_GT(count_differing(shot, s.of("compact"), {240, 230, 460, 390}), 5000);
       }},
      {"msgmenu",
       [](Shots& s, const Theme& t) {
         const PngImage& shot = s.of("msgmenu");
         EXPECT_TRUE(near(shot.pixel(470, 360), t.popover_bg));
         EXPECT_GT(count_differing(shot, s.of("compact"), {360, 300, 580, 400}), 5000);
       }},
      {"attach",
       [](Shots& s, const Theme& t) {
         const PngImage& shot = s.of("attach");
         EXPECT_TRUE(near(shot.pixel(600, 560), t.popover_bg)) << "the picker";
         // The two thumbnails are the demo pictures, loaded: the call grid's dark ground and
         // the shared shot's light card.
         EXPECT_GT(count_near(shot, {343, 592, 393, 626}, Color::from_rgb(0x221815), 0.05f), 100);
         EXPECT_GT(count_near(shot, {343, 644, 393, 678}, Color::from_rgb(0xF8F5F4), 0.03f), 100);
       }},
      {"attach-loading",
       [](Shots& s, const Theme& t) {
         const PngImage& shot = s.of("attach-loading");
         // The picker without rows, saying it is loading.
         EXPECT_TRUE(near(shot.pixel(600, 640), t.popover_bg));
         EXPECT_EQ(count_near(shot, {343, 592, 393, 700}, Color::from_rgb(0x221815), 0.02f), 0);
         EXPECT_GT(count_near(s.of("attach"), {343, 592, 393, 700}, Color::from_rgb(0x221815),
                              0.02f),
                   100);
         EXPECT_GT(count_near(shot, {340, 650, 560, 672}, t.text_muted, 0.12f), 20);
       }},
      {"attach-error",
       [](Shots& s, const Theme& t) {
         // The status line in the danger colour, above the rows.
         EXPECT_GT(count_near(s.of("attach-error"), {340, 550, 690, 575}, t.danger, 0.12f), 40);
         EXPECT_EQ(count_near(s.of("attach"), {340, 550, 690, 575}, t.danger, 0.12f), 0);
       }},
      {"edit",
       [](Shots& s, const Theme& t) {
         // The local user's last message in its edit frame, with the Save button under it.
         const Box frame{390, 642, 1240, 668};
         EXPECT_GT(count_near(s.of("edit"), frame, t.field_bg), area(frame) * 3 / 4);
         EXPECT_LT(count_near(s.of("compact"), frame, t.field_bg), area(frame) / 10);
         EXPECT_GT(count_near(s.of("edit"), {1216, 678, 1266, 696}, t.accent, 0.05f), 400);
       }},
      {"composer",
       [](Shots& s, const Theme& t) {
         // Three lines of text in the composer where the placeholder was, which grew for them.
         const Box composer{390, 705, 1160, 770};
         EXPECT_GT(count_near(s.of("composer"), composer, t.text_primary, 0.1f), 600);
         EXPECT_LT(count_near(s.of("compact"), composer, t.text_primary, 0.1f), 60);
       }},
      {"call",
       [](Shots& s, const Theme& t) {
         const PngImage& shot = s.of("call");
         // The stage covers the window: its dimmed ground at the edges, tiles, the bar.
         const Color ground = vesk_ui::composite_over(t.scrim, t.window_bg);
         EXPECT_TRUE(near(shot.pixel(10, 400), ground));
         EXPECT_TRUE(near(shot.pixel(1270, 10), ground));
         EXPECT_TRUE(near(shot.pixel(200, 120), call_tile_color(t)));
         EXPECT_GT(count_near(shot, {600, 730, 900, 782}, t.danger, 0.05f), 1000) << "Leave";
       }},
      {"share",
       [](Shots& s, const Theme& t) {
         const PngImage& shot = s.of("share");
         // The shared screen takes the stage, outlined in the accent colour, above a strip.
         EXPECT_GT(count_near(shot, {36, 70, 1244, 80}, t.accent, 0.08f), 800);
         // Nobody's picture arrived: the monitor drawn in its place, outlined in the accent.
         const Box monitor{585, 245, 695, 315};
         EXPECT_GT(count_near(shot, monitor, t.accent, 0.08f),
                   count_near(s.of("call"), monitor, t.accent, 0.08f) + 150);
       }},
      {"floating-call-attached",
       [](Shots& s, const Theme&) {
         // The panel docked in the window, where the detached scenes no longer paint it.
         EXPECT_GT(count_differing(s.of("floating-call-attached"), s.of("floating-call"),
                                   {640, 200, 1010, 610}),
                   20000);
       }},
      {"floating-call",
       [](Shots& s, const Theme& t) {
         // Its surface where the desktop put it, at (760, 300): the local tile's accent outline
         // runs down the floating rectangle's left edge there.
         EXPECT_GT(count_near(s.of("floating-call"), {759, 320, 761, 470}, t.accent, 0.08f), 200);
         EXPECT_LT(count_near(s.of("floating-call-attached"), {759, 320, 761, 470}, t.accent,
                              0.08f),
                   20);
       }},
      {"floating-call-hover",
       [](Shots& s, const Theme&) {
         // Only the hovered Leave button differs from the same scene unhovered.
         const PngImage& hover = s.of("floating-call-hover");
         const PngImage& plain = s.of("floating-call");
         EXPECT_GT(count_differing(hover, plain, {1000, 600, 1090, 640}), 200);
         EXPECT_EQ(count_differing(hover, plain, {0, 0, 1280, 590}), 0);
       }},
      {"floating-call-returning",
       [](Shots& s, const Theme&) {
         // Dragged back over the window: away from where the desktop had it.
         EXPECT_GT(count_differing(s.of("floating-call-returning"), s.of("floating-call"),
                                   {760, 300, 1090, 640}),
                   20000);
       }},
      {"floating-call-returned",
       [](Shots& s, const Theme&) {
         // Taken back: it is no longer the surface hovering over the window.
         EXPECT_GT(count_differing(s.of("floating-call-returned"), s.of("floating-call-returning"),
                                   kWindow),
                   2000);
       }},
  };
  return checks;
}

TEST(ScreenshotScenes, EveryScenesShotShowsWhatItsSetUpMust) {
  ASSERT_EQ(scene_checks().size(), kScreenshotScenes.size());
  for (std::size_t i = 0; i < kScreenshotScenes.size(); ++i)
    EXPECT_EQ(scene_checks()[i].scene, kScreenshotScenes[i]) << "checks in the scenes' order";
  for (ThemeKind kind : {ThemeKind::Dark, ThemeKind::Light}) {
    Shots shots(kind);
    const Theme theme = vesk_ui::shot_theme({kind});
    for (const SceneCheck& c : scene_checks()) {
      SCOPED_TRACE(std::string(c.scene) + (kind == ThemeKind::Dark ? ", dark" : ", light"));
      const PngImage& shot = shots.of(c.scene);
      ASSERT_TRUE(shot.ok());
      EXPECT_EQ(shot.width(), 1280);
      EXPECT_EQ(shot.height(), 800);
      c.check(shots, theme);
    }
    // A name no scene has gets the default set-up: the very picture of "compact".
    EXPECT_EQ(count_differing(shots.of("no-such-scene"), shots.of("compact"), kWindow), 0);
  }
}

}  // namespace
}  // namespace chat::app
