/*
 * Draws demo windows through draw_window and checks what the composer part of a frame leaves
 * behind: which hit regions it records and in what order, where the input box and buttons land,
 * which composer holds focus, and the danger-coloured status pixels. PanelFrame builds the app
 * from a named scene and keeps a copy of the frame's theme scaled as asked. Its draw() passes that
 * copy to draw_window, and its helpers then read the hit regions recorded by the latest draw.
 * Further tests measure thread-message heights part by part, and check that the composer height
 * for long drafts matches a measurement of the whole draft.
 */
#include "app/draw/composer_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <vesk_ui/shot_frame.hpp>

#include "app/draw/attachment_sizes.hpp"
#include "app/chat_view.hpp"
#include "app/draw/composer_geometry.hpp"
#include "app/draw/draw_frame.hpp"
#include "app/screenshot_scenes.hpp"
#include "app/draw/thread_panel.hpp"
#include "app/draw/window_layout.hpp"
#include "app/input/draft_bound.hpp"

namespace chat::app {
namespace {

// A demo window drawn frame by frame, with the window's own permissions kept for the frame.
class PanelFrame {
 public:
  // The scale is set on the copied theme only, and draw() passes that copy. Layout is expected to
  // report no value before any test draws.
  explicit PanelFrame(std::string_view scene, vesk_ui::ShotSize size = {1280, 800},
                      float scale = 1.0f)
      : app(screenshot_app()), frame(vesk_ui::shot_theme({}), size) {
    apply_scene(*app, scene);
    theme = frame.theme();
    theme.theme_scale = scale;
    frame.sync(*app);
    EXPECT_FALSE(frame.layout(*app));
  }
  // The context uses the identity transform, a scale of 1 and the current time; the window is
  // drawn into the frame's own scene, so pixel reads see the latest draw.
  void draw() {
    vesk_ui::DrawCtx ctx{vesk_ui::Affine::identity(), 1.0, std::chrono::steady_clock::now()};
    draw_window(*app, frame.scene(), app->bounds, text, theme, ctx);
  }
  // The names of the composer targets in recording order.
  std::vector<std::string> composer_targets() const {
    std::vector<std::string> names;
    for (const HitRegion& r : app->hit_regions) {
      // Only composer-related targets are kept, so other regions, such as message menus, do not
      // disturb the order compared by the tests.
      const std::string name = hit_target_name(r.target);
      if (name == "FocusMain" || name == "FocusThread" || name == "Attach" || name == "Send" ||
          name == "ComposerEmoji" || name == "CloseThread") {
        names.push_back(name);
      }
    }
    return names;
  }
  // Returns the first match in recording order, or null when no region has that name.
  const HitRegion* first(const std::string& name) const {
    for (const HitRegion& r : app->hit_regions) {
      if (hit_target_name(r.target) == name) return &r;
    }
    return nullptr;
  }

  std::unique_ptr<ChatApp> app;
  vesk_ui::ShotFrame frame;
  // The scaled copy that draw() and composer_rect use; the frame keeps its own theme.
  vesk_ui::Theme theme;
  vesk_ui::TextRenderer text;
};

TEST(ComposerPanel, MainComposerBarRecordsItsButtonsAndPlacesTheInput) {
  PanelFrame f("composer");
  f.draw();
  // The main bar's focus region is recorded before its buttons, and these four are the only
  // composer targets when no thread is open.
  EXPECT_EQ(f.composer_targets(),
            (std::vector<std::string>{"FocusMain", "Attach", "Send", "ComposerEmoji"}));
  const HitRegion* bar = f.first("FocusMain");
  ASSERT_NE(bar, nullptr);
  // The bar's left and bottom edges must agree with composer_rect computed for the same app, text
  // renderer and theme.
  const Rect expected = composer_rect(*f.app, f.text, f.theme);
  EXPECT_DOUBLE_EQ(bar->x0, expected.x0);
  EXPECT_DOUBLE_EQ(bar->y1, expected.y1);
  // The input lies inside the bar, between the attach and the emoji buttons.
  const Rect box = f.app->composer.rect();
  EXPECT_GT(box.x0, f.first("Attach")->x1);
  EXPECT_LT(box.x1, f.first("ComposerEmoji")->x0);
  EXPECT_GE(box.y0, bar->y0);
  EXPECT_LE(box.y1, bar->y1);
  EXPECT_TRUE(f.app->composer.focused());
  // The emoji picker opens above and left of its button.
  const auto& emoji = std::get<hit::ComposerEmoji>(f.first("ComposerEmoji")->target);
  // These offsets are the same ones the layout test pins: 140 left of the emoji button and 8 above
  // the bar.
  EXPECT_DOUBLE_EQ(emoji.anchor.x, f.first("ComposerEmoji")->x0 - 140);
  EXPECT_DOUBLE_EQ(emoji.anchor.y, bar->y0 - 8);
}

// What the status line says of the draft shows just above the composer in use; what it says of
// anything else stays where it belongs (the attachment picker).
TEST(ComposerPanel, WhatTheStatusLineSaysOfTheDraftShowsAboveTheComposer) {
  PanelFrame f("compact");
  // Redraws first so a changed status line is reflected, then counts danger-coloured pixels in a
  // 32-row band ending 2 rows above the bar, 500 columns wide from the bar's left edge.
  const auto danger_pixels = [&](const HitRegion& bar) {
    f.draw();
    int count = 0;
    for (int y = static_cast<int>(bar.y0) - 34; y < static_cast<int>(bar.y0) - 2; ++y) {
      for (int x = static_cast<int>(bar.x0); x < static_cast<int>(bar.x0) + 500; ++x) {
        count += f.frame.scene().pixel(x, y).to_rgb() == f.theme.danger.to_rgb();
      }
    }
    return count;
  };
  f.draw();
  const HitRegion* found = f.first("FocusMain");
  ASSERT_NE(found, nullptr);
  const HitRegion bar = *found;
  EXPECT_EQ(danger_pixels(bar), 0);
  // Each draft message must paint more than 40 danger pixels in that band; any other status text,
  // checked next, paints none.
  for (const char* said : {kDraftCutAtBound, kDraftTooLongToSend}) {
    f.app->status_line = said;
    EXPECT_GT(danger_pixels(bar), 40) << said;
  }
  f.app->status_line = "Attachment shared";
  EXPECT_EQ(danger_pixels(bar), 0);
}

TEST(ComposerPanel, NoComposerIsFocusedWhileAMessageIsEdited) {
  PanelFrame f("thread");
  f.app->open_thread = "m_concept";
  // Forcing the details override on keeps the thread panel shown in this scene.
  f.app->details_anim.user_override = true;
  f.app->composer_focus = ComposerFocus::Thread;
  f.draw();
  EXPECT_TRUE(f.app->thread_composer.focused());
  EXPECT_FALSE(f.app->composer.focused());
  // Setting a message under edit clears focus from both composers, even though composer_focus
  // still names the thread.
  f.app->editing_message = "m_me2";
  f.draw();
  EXPECT_FALSE(f.app->thread_composer.focused());
  EXPECT_FALSE(f.app->composer.focused());
}

TEST(ComposerPanel, ViewOnlyUserSeesNoticesInsteadOfComposers) {
  PanelFrame f("thread");
  f.app->open_thread = "m_concept";
  f.app->details_anim.user_override = true;
  f.app->composer.set_focused(true);
  // At Comment level, both composers give way to notices; only the thread's close button remains
  // among the composer targets, and the focus set just before is cleared.
  f.app->permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
  f.draw();
  EXPECT_EQ(f.composer_targets(), std::vector<std::string>{"CloseThread"});
  EXPECT_FALSE(f.app->composer.focused());
  EXPECT_FALSE(f.app->thread_composer.focused());
}

TEST(ComposerPanel, ThreadPanelHasItsOwnComposerWithoutAttach) {
  PanelFrame f("thread");
  f.app->open_thread = "m_concept";
  f.app->details_anim.user_override = true;
  f.draw();
  // The thread bar records focus, send and emoji but no attach, and it comes after the main bar's
  // targets and the close button.
  EXPECT_EQ(f.composer_targets(),
            (std::vector<std::string>{"FocusMain", "Attach", "Send", "ComposerEmoji", "CloseThread",
                                      "FocusThread", "Send", "ComposerEmoji"}));
  const Rect pane = details_rect(*f.app);
  const HitRegion* bar = f.first("FocusThread");
  ASSERT_NE(bar, nullptr);
  // The thread bar is inset 12 from the pane's left, right and bottom edges and is 76 tall for a
  // one-line draft at scale 1.
  EXPECT_DOUBLE_EQ(bar->x0, pane.x0 + 12);
  EXPECT_DOUBLE_EQ(bar->x1, pane.x1 - 12);
  EXPECT_DOUBLE_EQ(bar->y1, pane.y1 - 12);
  EXPECT_DOUBLE_EQ(bar->y1 - bar->y0, 76);
  // Closed, the panel and its regions are gone.
  f.app->open_thread.reset();
  f.draw();
  EXPECT_EQ(f.first("CloseThread"), nullptr);
  EXPECT_EQ(f.first("FocusThread"), nullptr);
}

TEST(ComposerPanel, CloseButtonSitsTopLeftOnlyInACompactWindowUpToScaleOnePointTwoFive) {
  struct Case {
    float scale;
    bool top_left;
  };
  // The close button sits top left at 1.25, 66 wide from 12 in; at 1.5 it moves to the right edge
  // and is 44 * 1.2 wide.
  for (const Case& c : {Case{1.25f, true}, Case{1.5f, false}}) {
    // Narrow enough at either scale that the details pane overlays the conversation.
    PanelFrame f("thread-narrow", {900, 700}, c.scale);
    f.app->open_thread = "m_concept";
    f.app->details_anim.user_override = true;
    f.draw();
    ASSERT_TRUE(f.app->compact_details);
    const HitRegion* close = f.first("CloseThread");
    ASSERT_NE(close, nullptr) << c.scale;
    const Rect pane = details_rect(*f.app);
    if (c.top_left) {
      EXPECT_DOUBLE_EQ(close->x0, pane.x0 + 12) << c.scale;
      EXPECT_DOUBLE_EQ(close->x1, pane.x0 + 78) << c.scale;
    } else {
      EXPECT_DOUBLE_EQ(close->x1, pane.x1 - 12) << c.scale;
      EXPECT_NEAR(close->x1 - close->x0, 44 * 1.2, 1e-9) << c.scale;
    }
  }
}

TEST(ComposerPanel, ThreadMessagesGrowWithTextAttachmentAndReactions) {
  PanelFrame f("thread");
  const vesk_ui::DrawCtx ctx{vesk_ui::Affine::identity(), 1.0, std::chrono::steady_clock::now()};
  doc::ChatMessage m;
  m.author = "u_me";
  m.ts = 1782477600;
  // Each part adds its own height to the returned value: an empty message gives 100 + 19 + 10 =
  // 129, text adds its height measured at size 14 within 200 plus 4, the reaction chips add 28,
  // and a file adds attachment_block_height at width 200 and scale 1.
  const double empty =
      draw_thread_message(*f.app, f.frame.scene(), f.text, f.theme, ctx, m, 0, 40, 200, 100);
  EXPECT_DOUBLE_EQ(empty, 100 + 19 + 10);
  m.text = "hello";
  const double with_text =
      draw_thread_message(*f.app, f.frame.scene(), f.text, f.theme, ctx, m, 0, 40, 200, 100);
  EXPECT_DOUBLE_EQ(with_text, empty + f.text.measure("hello", 14, 0, 200.0).height + 4);
  m.reactions.push_back({"👍", {"u_me", "u_ann"}});
  const double with_chips =
      draw_thread_message(*f.app, f.frame.scene(), f.text, f.theme, ctx, m, 0, 40, 200, 100);
  EXPECT_DOUBLE_EQ(with_chips, with_text + 28);
  m.attachment = doc::Attachment{doc::Attachment::File{"notes.md", std::string(64, 'a'), 2048}};
  const double with_file =
      draw_thread_message(*f.app, f.frame.scene(), f.text, f.theme, ctx, m, 0, 40, 200, 100);
  EXPECT_DOUBLE_EQ(with_file, with_chips + attachment_block_height(*m.attachment, 200, 1.0));
}

// The composer grows with its draft up to a limit. A long draft's height is read from its start
// where that already reaches the limit; it must come out as the whole draft's would, in windows
// narrow and wide, at either scale.
TEST(ComposerPanel, ALongDraftGrowsTheComposerAsTheWholeDraftWould) {
  // Repeats a phrase that mixes ASCII with multi-byte characters until the string holds at least
  // 70000 bytes, so every case below can take a prefix of it.
  const std::string words = [] {
    std::string out;
    while (out.size() < 70000) out += "deploy the build caf\xC3\xA9 \xF0\x9F\x99\x82 later ";
    return out;
  }();
  struct Case {
    const char* what;
    std::size_t bytes;
    std::uint32_t width;
    float scale;
  };
  // The cases cover a short draft, a few lines, just past the measured start, the longest draft at
  // both scales, and an 8192-px window where a start of 4200 bytes does not reach the limit.
  const Case cases[] = {
      {"a line", 40, 1280, 1.0f},
      {"a few lines", 600, 1280, 1.0f},
      {"just over the measured start", 4200, 1280, 1.0f},
      {"the longest draft", 65472, 1280, 1.0f},
      {"the longest draft, scaled", 65472, 1280, 2.0f},
      {"a start too short to reach the limit in a wide window", 4200, 8192, 1.0f},
      {"a long draft in a wide window", 65472, 8192, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelFrame f("compact", {c.width, 800}, c.scale);
    f.app->composer.set_text(words.substr(0, c.bytes));
    const Rect got = composer_rect(*f.app, f.text, f.theme);
    // The composer's height from the whole draft's, as the window has always computed it.
    const double s = f.theme.theme_scale;
    // The reference wraps the draft at the content width less 48, with a floor of 40, and measures
    // the whole text at size 15.
    const double wrap = std::max(content_right(*f.app) - content_left(*f.app) - 48, 40.0);
    const double whole = vesk_ui::TextRenderer{}.measure(f.app->composer.text(), 15, 0, wrap).height;
    // For example, at scale 1 a measured height of 57 gives 76 + (57 - 19) = 114, and anything
    // above 200 is held at 200.
    const double want = std::clamp(76 * s + std::max(whole - 19 * s, 0.0), 76 * s, 200 * s);
    EXPECT_DOUBLE_EQ(got.height(), want);
  }
}

}  // namespace
}  // namespace chat::app
