#pragma once
// A test that drives the program's real window on its own virtual display, 1280 x 800 like the
// program's default window so that all of it can be read back, with a fresh data directory.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    std::optional<Window> found;
    vesk_ui::testing::wait_until(
        [&] {
          auto r =
              vesk_ui::testing::run_tool({"xdotool", "search", "--name", "^vesk-chat$"}, display());
          if (r.status == 0 && !r.out.empty()) found = std::stoul(r.out);
          return found.has_value();
        },
        std::chrono::seconds(30));
    return found;
  }

  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return vesk_ui::testing::run_tool(args, display(), std::chrono::seconds(10)).status == 0;
  }

  std::unique_ptr<vesk_ui::testing::XvfbServer> server_;
  vesk_ui::testing::TempDir data_;
};

}  // namespace chat::app::testing
