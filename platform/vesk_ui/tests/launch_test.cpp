/*
 * Checks the launcher in two layers. parse_command_line turns arguments into either a Command
 * (OpenWindow, ListScreenshots, ShowHelp or RenderScreenshot) or a UsageError. run then carries
 * out that command against a LaunchDescription, writes to the streams it is given and returns an
 * exit status. ProbeProgram supplies scene names and a renderer that records every request and
 * draws a ProbeWidget into a PNG, which PngImage reads back. Usage errors end with status 2 and a
 * usage text, while the program's own failures end with 1.
 */
#include "vesk_ui/launch.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "png_reader.hpp"
#include "probe_widget.hpp"
#include "temp_dir.hpp"
#include "vesk_ui/launch_cli.hpp"

namespace vesk_ui {
namespace {

using testing::kProbeRed;
using testing::kProbeRedRect;
using testing::near;
using testing::PngImage;
using testing::ProbeWidget;
using testing::TempDir;

// Table-driven: each case gives the arguments and the fields expected on the parsed command, and a
// field left at its default means absent, dark or off.
TEST(LaunchCommandLine, ChoosesTheModeAndFillsTheScreenshotRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string mode;  // window, list, help or shot
    std::optional<std::string> scene = std::nullopt;
    std::optional<std::string> output = std::nullopt;
    std::optional<ShotSize> size = std::nullopt;
    ThemeKind theme = ThemeKind::Dark;
    bool invite = false;
    std::optional<std::string> join = std::nullopt;
    bool continue_call = false;
  };
  // Options may come in any order and as "--name value" or "--name=value"; the value after "=" is
  // kept whole, so "--join=a b" joins with "a b", and "64X65" with a capital X is still a size.
  const Case cases[] = {
      {{}, "window"},
      {{"--invite"}, "window", {}, {}, {}, ThemeKind::Dark, true},
      {{"--join", "vesk-invite:x"}, "window", {}, {}, {}, ThemeKind::Dark, false, "vesk-invite:x"},
      {{"--join=a b", "--invite"}, "window", {}, {}, {}, ThemeKind::Dark, true, "a b"},
      {{"--continue-call"}, "window", {}, {}, {}, ThemeKind::Dark, false, {}, true},
      {{"--list-screenshots"}, "list"},
      {{"--help"}, "help"},
      {{"-h"}, "help"},
      {{"--screenshot", "compact", "--output", "/tmp/a.png"}, "shot", "compact", "/tmp/a.png"},
      {{"--output", "o.png", "--screenshot", "history", "--size", "640x480"},
       "shot",
       "history",
       "o.png",
       ShotSize{640, 480}},
      {{"--screenshot=people", "--output=p.png", "--size=64X65", "--theme=light"},
       "shot",
       "people",
       "p.png",
       ShotSize{64, 65},
       ThemeKind::Light},
      // The scene name is the program's business: any name, also empty; the output too.
      {{"--screenshot", "floating-call-collapse-250"}, "shot", "floating-call-collapse-250"},
      {{"--screenshot", ""}, "shot", ""},
      {{"--screenshot", "x", "--size", "8192x4096", "--theme", "dark"},
       "shot",
       "x",
       std::nullopt,
       ShotSize{8192, 4096}},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Brackets keep empty arguments visible in the trace: {"--screenshot", ""} shows as
    // [--screenshot][].
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    auto parsed = launch::parse_command_line(c.args);
    // On failure the message of the UsageError is printed, so the test shows why parsing refused.
    ASSERT_TRUE(std::holds_alternative<launch::Command>(parsed))
        << std::get<launch::UsageError>(parsed).message;
    const launch::Command& command = std::get<launch::Command>(parsed);
    // The mode string picks which alternative of Command the case must hold.
    if (c.mode == "window") {
      const auto* window = std::get_if<launch::OpenWindow>(&command);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->invite, c.invite);
      EXPECT_EQ(window->join, c.join);
      EXPECT_EQ(window->continue_call, c.continue_call);
    } else if (c.mode == "list") {
      EXPECT_TRUE(std::holds_alternative<launch::ListScreenshots>(command));
    } else if (c.mode == "help") {
      EXPECT_TRUE(std::holds_alternative<launch::ShowHelp>(command));
    } else {
      const auto* shot = std::get_if<launch::RenderScreenshot>(&command);
      ASSERT_NE(shot, nullptr);
      EXPECT_EQ(shot->request.scene, c.scene);
      EXPECT_EQ(shot->request.output, c.output);
      // The size stays empty without --size, and the renderer picks its own default then
      // (ProbeProgram uses 1280x800).
      EXPECT_EQ(shot->request.size, c.size);
      EXPECT_EQ(shot->request.theme.kind, c.theme);
    }
  }
}

// Only a part of each message is checked, so the wording around it may change.
TEST(LaunchCommandLine, RefusesWhatItDoesNotKnowWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string said;  // part of the message
  };
  // Covers unknown words, options missing their value, repeated options, screenshot options
  // without --screenshot, --list-screenshots mixed with anything, window options mixed with a
  // screenshot, and "=value" on options that take none.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"compact"}, "unknown option \"compact\""},
      {{"--screenshot"}, "--screenshot needs a value"},
      {{"--screenshot", "a", "--output"}, "--output needs a value"},
      {{"--screenshot", "a", "--output", ""}, "--output needs a file path"},
      {{"--screenshot", "a", "--screenshot", "b"}, "more than once"},
      {{"--output", "a.png"}, "need --screenshot"},
      {{"--size", "100x100"}, "need --screenshot"},
      {{"--list-screenshots", "--screenshot", "a"}, "takes no other option"},
      {{"--list-screenshots=yes"}, "unknown option"},
      {{"--screenshot", "a", "--theme", "pink"}, "--theme takes dark or light"},
      {{"--join"}, "--join needs an invitation line"},
      {{"--invite", "--invite"}, "--invite is given more than once"},
      {{"--join", "a", "--join", "b"}, "--join is given more than once"},
      {{"--invite=yes"}, "unknown option"},
      {{"--invite", "--screenshot", "a"}, "open the window, not a screenshot"},
      {{"--list-screenshots", "--join", "x"}, "takes no other option"},
      {{"--continue-call", "--screenshot", "a"}, "open the window, not a screenshot"},
      {{"--continue-call", "--continue-call"}, "--continue-call is given more than once"},
      {{"--continue-call=yes"}, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    auto parsed = launch::parse_command_line(c.args);
    ASSERT_TRUE(std::holds_alternative<launch::UsageError>(parsed));
    EXPECT_NE(std::get<launch::UsageError>(parsed).message.find(c.said), std::string::npos)
        << std::get<launch::UsageError>(parsed).message;
  }
}

// From these cases and the first test, each side must be at least 64 and at most 8192, and
// together at most 8192 by 4096 pixels: 8192x4096 parses, 8192x4097 does not; signs, spaces,
// exponents and a third side are refused.
TEST(LaunchCommandLine, SizesMustBeTwoSidesWithinTheLimits) {
  const char* bad[] = {"640",       "x480",      "640x",          "0x100",         "100x0",
                       "-1x100",    "100x-1",    "1e3x100",       "100x100x100",   " 100x100",
                       "8193x100",  "100x99999", "100 x 100",     "axb",           "",
                       "x",         "0x0",       "1x1",           "63x100",        "100x63",
                       "8192x8192", "8192x4097", "100000x100000", "4294967297x100"};
  for (const char* size : bad) {
    SCOPED_TRACE(size);
    std::vector<std::string> args = {"--screenshot", "s", "--size", size};
    auto parsed = launch::parse_command_line(args);
    ASSERT_TRUE(std::holds_alternative<launch::UsageError>(parsed));
    // Each refusal names --size in its message.
    EXPECT_NE(std::get<launch::UsageError>(parsed).message.find("--size"), std::string::npos);
  }
}

// A program as the launcher sees it: scene names and a screenshot renderer over the probe.
struct ProbeProgram {
  // Every request the renderer received, in order, including those that then fail.
  std::vector<ShotRequest> requests;
  // When set, the renderer returns this as its error before drawing anything.
  std::optional<std::string> fail_with;

  LaunchDescription description() {
    LaunchDescription d;
    d.application_id = "org.example.Probe";
    d.screenshot_scenes = {"narrow", "history", "compact"};
    // The renderer gives no value on success and a message on failure; the launcher turns that
    // message into status 1, as FailuresEndWithAStatusAndAMessage checks.
    d.render_screenshot = [this](const ShotRequest& request) -> std::optional<std::string> {
      requests.push_back(request);
      if (fail_with) return fail_with;
      // The parser accepts --screenshot without --output, so it is the renderer that reports the
      // missing path.
      if (!request.output) return "missing screenshot output";
      ProbeWidget widget;
      ShotFrame frame(shot_theme(request.theme), request.size.value_or(ShotSize{1280, 800}));
      // Sync, layout, draw and floating surfaces run in this order; a layout error ends the shot
      // with its display text.
      frame.sync(widget);
      if (auto error = frame.layout(widget)) return error->display();
      frame.draw(widget);
      frame.draw_floating_surfaces(widget);
      // write_png's result is the renderer's result: empty when the file was written.
      return frame.write_png(*request.output);
    };
    return d;
  }
};

struct RunResult {
  int status;
  std::string out, err;
};

// Runs under the program name "probe", which the usage text repeats as "usage: probe".
RunResult run(const LaunchDescription& d, std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = launch::run(d, "probe", args, out, err);
  return {status, out.str(), err.str()};
}

TEST(Launch, ListsTheSceneNamesOnePerLine) {
  ProbeProgram program;
  RunResult r = run(program.description(), {"--list-screenshots"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "narrow\nhistory\ncompact\n");
  EXPECT_EQ(r.err, "");
  // Listing names never calls the renderer.
  EXPECT_TRUE(program.requests.empty());
}

TEST(Launch, RendersTheNamedSceneThroughTheProgramsRenderer) {
  TempDir dir;
  ProbeProgram program;
  std::string out = dir.file("shot.png");
  RunResult r =
      run(program.description(), {"--screenshot", "compact", "--output", out, "--size", "400x300"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(program.requests.size(), 1u);
  EXPECT_EQ(program.requests[0].scene, "compact");
  PngImage png(out);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width(), 400);
  EXPECT_EQ(png.height(), 300);
  // The red rectangle {20, 20, 120, 80} has its centre at (70, 50); finding kProbeRed there in the
  // 400x300 file shows that logical coordinates map one to one onto its pixels.
  Point red = kProbeRedRect.center();
  EXPECT_TRUE(near(png.pixel(static_cast<int>(red.x), static_cast<int>(red.y)), kProbeRed));
}

TEST(Launch, FailuresEndWithAStatusAndAMessage) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> renderer_fails_with;
    int status;
    std::string said;
  };
  // Three paths: a parse error (status 2), the renderer refusing a missing output (1), and the
  // renderer's own failure (1).
  const Case cases[] = {
      {{"--bogus"}, std::nullopt, 2, "unknown option \"--bogus\""},
      {{"--screenshot", "compact"}, std::nullopt, 1, "missing screenshot output"},
      {{"--screenshot", "compact", "--output", "o.png"}, "scene exploded", 1, "scene exploded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ProbeProgram program;
    program.fail_with = c.renderer_fails_with;
    RunResult r = run(program.description(), c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // Only usage errors print the usage text.
    if (c.status == 2) {
      EXPECT_NE(r.err.find("usage: probe"), std::string::npos) << r.err;
    }
  }
}

TEST(Launch, AProgramWithoutARendererRefusesScreenshots) {
  LaunchDescription d;
  RunResult r = run(d, {"--screenshot", "x", "--output", "x.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("renders no screenshots"), std::string::npos);
}

TEST(LaunchDeathTest, RunOrExitReadsTheProcessesOwnCommandLineAndExitsOnAnError) {
  // The threadsafe style re-runs the test binary for the death test instead of forking the running
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ProbeProgram program;
  LaunchDescription d = program.description();
  // The test process runs with the test framework's options, which the launcher does not know.
  EXPECT_EXIT(launch::run_or_exit(d), ::testing::ExitedWithCode(2),
              "unknown option \"--gtest[^\n]*\n(.|\n)*usage: vesk_ui_tests");
}

}  // namespace
}  // namespace vesk_ui
