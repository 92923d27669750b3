/*
 * Checks the callbacks the chat app hands to its launcher: the launch description with its scenes,
 * window options and callbacks, action registration, where the persisted document lives for a
 * given environment, and screenshot rendering. A TempDir and ScopedEnv confine each test's files
 * and environment variables to its own scope. The screenshot tests render through
 * render_screenshot and read the PNG back with cairo to compare sizes. The scene tests apply a
 * scene to a fresh screenshot_app and inspect the window state it leaves.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "app/launch_callbacks.hpp"
#include "app/screenshot_scenes.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace chat::app {
namespace {

namespace fs = std::filesystem;

using vesk_ui::testing::ScopedEnv;
using vesk_ui::testing::TempDir;

TEST(LaunchCallbacks, DescriptionListsTheScenesAndTheWindowOptions) {
  const vesk_ui::LaunchDescription d = launch_description();
  EXPECT_FALSE(d.application_id.empty());
  // The size is asserted first so the indexed reads below stay in range; index 2 pins the order,
  // not just membership.
  ASSERT_EQ(d.screenshot_scenes.size(), 21u);
  EXPECT_EQ(d.screenshot_scenes.front(), "narrow");
  EXPECT_EQ(d.screenshot_scenes[2], "compact");
  EXPECT_EQ(d.screenshot_scenes.back(), "floating-call-returned");
  EXPECT_FALSE(d.options.fullscreen);
  EXPECT_FALSE(d.options.always_on_top);
  EXPECT_TRUE(d.options.resizable);
  EXPECT_TRUE(d.options.high_dpi);
  // An ASSERT, so a missing callback stops the test before the calls below would invoke it.
  ASSERT_TRUE(d.default_window_size && d.launch_flag && d.build_app && d.render_screenshot &&
              d.open_state && d.register_actions);
  // Each callback runs twice to show that repeated calls give the same answer.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d.default_window_size().width, 1280u);
    EXPECT_EQ(d.default_window_size().height, 800u);
    EXPECT_TRUE(d.launch_flag());
  }
}

TEST(LaunchCallbacks, RegistersTheChatActionTypeAlone) {
  vesk_ui::App app("test.app");
  register_actions(app);
  const vesk_actions::ActionRegistry& registry = app.action_registry();
  EXPECT_NE(registry.find("chat.action"), nullptr);
  // Exactly one type is registered: chat.action and nothing besides.
  EXPECT_EQ(registry.size(), 1u);
}

TEST(LaunchCallbacks, StateOpensTheDocumentFileInTheDataDirectory) {
  const TempDir dir;
  // Points the data directory at the temp dir for this scope, so the store file is expected at
  // dir/workspace.automerge.
  ScopedEnv data("VESK_CHAT_DATA", dir.path().c_str());
  vesk_ui::persist::DocumentStore store = open_state(crdt::ActorId{}, {});
  ASSERT_TRUE(store.path());
  EXPECT_EQ(*store.path(), dir.path() / "workspace.automerge");
}

TEST(LaunchCallbacks, WithoutADataDirectoryTheDocumentStaysInMemory) {
  // With the data variable, XDG_DATA_HOME and HOME all unset, open_state finds no directory and
  // the store has no path, so it stays in memory.
  ScopedEnv data("VESK_CHAT_DATA", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  vesk_ui::persist::DocumentStore store = open_state(crdt::ActorId{}, {});
  EXPECT_FALSE(store.path());
}

struct PngSize {
  int width = 0;
  int height = 0;
};

// Reads a PNG's dimensions through cairo. The surface is destroyed before returning, so only the
// two ints outlive the call.
PngSize png_size(const fs::path& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  PngSize size{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
  cairo_surface_destroy(s);
  return size;
}

TEST(RenderScreenshot, WritesTheSceneAtTheRequestedSize) {
  const TempDir dir;
  struct Case {
    std::optional<std::string> scene;
    std::optional<vesk_ui::ShotSize> size;
    PngSize expected;
  };
  const std::vector<Case> cases = {
      {"compact", std::nullopt, {1280, 800}},
      {"history", vesk_ui::ShotSize{640, 480}, {640, 480}},
      {std::nullopt, std::nullopt, {1280, 800}},  // no name: the default set-up
  };
  for (const Case& c : cases) {
    // A case with no scene writes default.png, so each case gets its own file in the one temp dir.
    const fs::path out = dir.path() / (c.scene.value_or("default") + ".png");
    vesk_ui::ShotRequest request;
    request.output = out.string();
    request.scene = c.scene;
    request.size = c.size;
    // Stdout is captured around the call to check the single confirmation line it prints.
    testing::internal::CaptureStdout();
    // nullopt means success; a failure comes back as text, as the next test shows.
    EXPECT_EQ(render_screenshot(request), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "chat: wrote shot to " + out.string() + "\n");
    const PngSize size = png_size(out);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
  }
}

TEST(RenderScreenshot, RefusesARequestWithoutAnOutput) {
  vesk_ui::ShotRequest request;
  request.scene = "compact";
  EXPECT_EQ(render_screenshot(request), "missing screenshot output");
}

// Each scene goes onto a fresh app, so no state from an earlier scene carries over.
TEST(ScreenshotScenes, ScenesPrepareTheWindow) {
  auto history = screenshot_app();
  apply_scene(*history, "history");
  EXPECT_EQ(history->open_thread, std::nullopt);
  EXPECT_DOUBLE_EQ(history->scroll_offset, 220);
  EXPECT_FALSE(history->follow_latest);
  EXPECT_EQ(history->details_anim.user_override, false);

  auto narrow = screenshot_app();
  apply_scene(*narrow, "narrow");
  EXPECT_EQ(narrow->nav_anim.user_override, false);
  EXPECT_DOUBLE_EQ(narrow->nav_anim.value, 0);

  auto thread = screenshot_app();
  apply_scene(*thread, "thread-narrow");
  EXPECT_EQ(thread->open_thread, "m_concept");
  EXPECT_EQ(thread->details_anim.user_override, true);
  EXPECT_DOUBLE_EQ(thread->details_anim.value, 1);

  auto starter = screenshot_app();
  apply_scene(*starter, "starter");
  EXPECT_TRUE(starter->seed_starter);

  // An unknown name changes nothing: the fields stay as a fresh app has them.
  auto other = screenshot_app();
  apply_scene(*other, "no-such-scene");
  EXPECT_EQ(other->open_thread, std::nullopt);
  EXPECT_EQ(other->details_anim.user_override, false);
}

TEST(ScreenshotScenes, TheCollapseScenesPinTheParticipantListsAnimation) {
  struct Case {
    std::string scene;
    std::optional<float> shown;  // the dock's pinned progress; none when the step is ignored
  };
  // The step is the text after the last dash. 250 pins 0.75, +0 pins 1.0 and 65535 pins 0.0.
  // 65536, -1, 2x and an empty step are ignored, leaving the list expanded and nothing pinned.
  const Case cases[] = {{"floating-call-collapse-250", 0.75f},
                        {"floating-call-collapse-+0", 1.0f},
                        {"floating-call-collapse-65535", 0.0f},
                        {"floating-call-collapse-65536", std::nullopt},
                        {"floating-call-collapse--1", std::nullopt},
                        {"floating-call-collapse-2x", std::nullopt},
                        {"floating-call-collapse-", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    auto app = screenshot_app();
    apply_scene(*app, c.scene);
    // The frame is synced and laid out before the scene is driven, and layout must report no
    // error, because the scene works on the laid-out window.
    vesk_ui::ShotFrame frame(vesk_ui::shot_theme({}), {1280, 800});
    frame.sync(*app);
    ASSERT_FALSE(frame.layout(*app).has_value());
    drive_floating_call_scene(*app, c.scene);
    // Every one of them is out on the desktop at (760, 300).
    EXPECT_TRUE(app->call.placement.is_detached());
    EXPECT_DOUBLE_EQ(app->call.placement.rect(app->bounds, app->bounds).x0, 760);
    // The participant list is collapsed exactly when a step was accepted.
    EXPECT_EQ(app->call.participants_expanded, !c.shown.has_value());
    EXPECT_EQ(app->dock_transition.transition.fixed(), c.shown);
  }
}

}  // namespace
}  // namespace chat::app
