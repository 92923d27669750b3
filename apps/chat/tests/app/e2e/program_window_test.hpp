#pragma once
// A test that drives the program's real window on its own virtual display, 1280 x 800 like the
// program's default window so that all of it can be read back, with a fresh data directory.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program_run.hpp"
#include "temp_dir.hpp"
#include "xvfb_support.hpp"

namespace chat::app::testing {

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vesk_ui::testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    server_ = std::make_unique<vesk_ui::testing::XvfbServer>("1280x800x24");
    if (!server_->ok()) GTEST_SKIP() << "no virtual display: " << server_->problem();
    ASSERT_FALSE(data_.path().empty());
  }

  const std::string& display() const { return server_->display(); }

  // The program's window once it exists, within 30 s.
  std::optional<Window> find_window() {
    return find_program_window(display(), std::chrono::seconds(30));
  }
  // The window once it has painted its first frame (the composer's bar along the bottom of the
  // 1280 x 800 window; an unpainted window is black), within 30 s each.
  std::optional<Window> painted_window() {
    const std::optional<Window> found = find_window();
    if (!found) return std::nullopt;
    vesk_ui::testing::XClient x(display());
    if (!vesk_ui::testing::wait_until([&] { return x.pixel(*found, 640, 760).value_or(0) != 0; },
                                      std::chrono::seconds(30))) {
      return std::nullopt;
    }
    return found;
  }

  bool xdotool(std::vector<std::string> args) {
    return testing::xdotool(display(), std::move(args));
  }

  std::unique_ptr<vesk_ui::testing::XvfbServer> server_;
  vesk_ui::testing::TempDir data_;
};

}  // namespace chat::app::testing
