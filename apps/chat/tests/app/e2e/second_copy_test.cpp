// A second copy of the program started on the data directory the first one holds: its window
// says, in a band along the top, that another copy holds the document and that nothing typed
// there is saved. The first copy's window shows no band.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "program_run.hpp"
#include "program_window_test.hpp"
#include "vesk_ui/theme.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::wait_until;
using vesk_ui::testing::XClient;
using vesk_ui::testing::XvfbServer;

using SecondCopy = testing::ProgramWindowTest;

TEST_F(SecondCopy, SaysInItsWindowThatAnotherCopyHoldsTheDocument) {
  const unsigned long band = vesk_ui::Theme::dark().danger.to_rgb();
  const vesk_ui::Theme theme = vesk_ui::Theme::dark();
  const unsigned long ink = theme.on_surface(theme.danger).to_rgb();
  ProgramRun first(display(), data_.path());
  ASSERT_TRUE(first.started());
  const std::optional<Window> first_window = painted_window();
  ASSERT_TRUE(first_window) << "the first copy's window did not appear or painted no frame";

  // The second copy on a display of its own, so that neither window hides the other.
  XvfbServer other("1280x800x24");
  ASSERT_TRUE(other.ok()) << other.problem();
  ProgramRun second(other.display(), data_.path());
  ASSERT_TRUE(second.started());
  const std::optional<Window> second_window = testing::find_program_window(other.display(), 30s);
  ASSERT_TRUE(second_window) << "the second copy's window did not appear";
  XClient x(other.display());
  ASSERT_TRUE(x.ok());
  EXPECT_TRUE(wait_until([&] { return x.pixel(*second_window, 4, 4) == band; }, 30s))
      << "no band along the top of the second copy's window";
  bool inked = false;
  for (int px = 12; px < 400 && !inked; ++px) {
    for (int py = 8; py < 20 && !inked; ++py) inked = x.pixel(*second_window, px, py) == ink;
  }
  EXPECT_TRUE(inked) << "the band carries no text";

  XClient first_x(display());
  ASSERT_TRUE(first_x.ok());
  EXPECT_NE(first_x.pixel(*first_window, 4, 4), band) << "the first copy shows a band too";

  ASSERT_TRUE(x.request_close(*second_window));
  EXPECT_TRUE(second.wait_for_clean_exit(30s)) << "the second copy did not close cleanly";
  ASSERT_TRUE(first_x.request_close(*first_window));
  EXPECT_TRUE(first.wait_for_clean_exit(30s)) << "the first copy did not close cleanly";
}

}  // namespace
}  // namespace chat::app
