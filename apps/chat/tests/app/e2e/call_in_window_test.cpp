// The program itself in a real window under Xvfb, on a box without camera or microphone: the
// header's call button joins the workspace's voice conversation and turns into its in-call
// state, no test picture appears where the camera preview goes, and the document the program
// stores holds the local user in the call with its network ticket and its published state.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <vesk_ui/persist.hpp>
#include <vesk_ui/theme.hpp>

#include "app/data_dir.hpp"
#include "app/draw/call_tile_paint.hpp"
#include "doc/readers.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::TempDir;
using vesk_ui::testing::wait_until;

// Equal but for the rounding of each channel to a byte.
bool same_rgb(unsigned long a, unsigned long b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const long da = static_cast<long>((a >> shift) & 0xff),
               db = static_cast<long>((b >> shift) & 0xff);
    if (std::abs(da - db) > 1) return false;
  }
  return true;
}
using vesk_ui::testing::XClient;

std::vector<doc::CallParticipant> stored_call(const std::filesystem::path& data) {
  vesk_ui::persist::DocumentStore store =
      vesk_ui::persist::open_migrating(crdt::ActorId::random(), {}, document_path(data));
  return doc::list_call_participants(store.document(), "c_lounge");
}

TEST(CallInWindow, TheHeadersCallButtonJoinsTheVoiceConversation) {
  if (!vesk_ui::testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  vesk_ui::testing::XvfbServer server("1280x800x24");
  if (!server.ok()) GTEST_SKIP() << "no virtual display: " << server.problem();
  TempDir data;
  {
    // The networked backend (a session bus address, even an empty one, asks for it), and no
    // camera for the automatic sources to find, whatever the machine has.
    ProgramRun run(server.display(), data.path(),
                   {{},
                    {"DBUS_SESSION_BUS_ADDRESS=",
                     "GST_PLUGIN_FEATURE_RANK=v4l2src:NONE,pipewiresrc:NONE,libcamerasrc:NONE"}});
    ASSERT_TRUE(run.started());
    const std::optional<Window> window = testing::find_program_window(server.display(), 30s);
    ASSERT_TRUE(window.has_value()) << "the window did not appear";
    XClient x(server.display());
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(wait_until([&] { return x.pixel(*window, 640, 760).value_or(0) != 0; }, 30s))
        << "the window painted no frame";

    // Inside the call button at the header's right end, beside its label; and a point of the
    // docked call panel's local tile, on the empty conversation's ground before the call.
    const vesk_ui::Theme theme = vesk_ui::Theme::dark();
    const int button_x = static_cast<int>(1280 - theme.pane_inset - theme.padding / 2);
    const auto button = [&] { return x.pixel(*window, button_x, 30); };
    const auto preview = [&] { return x.pixel(*window, 700, 250); };
    const unsigned long accent = theme.accent.to_rgb();
    ASSERT_NE(button(), accent) << "not in a call yet";
    ASSERT_EQ(preview(), theme.window_bg.to_rgb());

    ASSERT_TRUE(
        testing::xdotool(server.display(), {"mousemove", "--window", std::to_string(*window),
                                            std::to_string(button_x), "30", "click", "1"}));
    ASSERT_TRUE(wait_until([&] { return button() == accent; }, 30s))
        << "the call button did not show the call";
    // The call's frames run at display rate; give the camera time to have shown up.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(same_rgb(preview().value_or(0), call_tile_color(theme).to_rgb()))
        << "the local tile shows no camera: a stand-in picture is shown as the camera";
    EXPECT_EQ(button(), accent);

    ASSERT_TRUE(x.request_close(*window));
    ASSERT_TRUE(run.wait_for_clean_exit(30s)) << "the program did not close cleanly";
  }
  const std::vector<doc::CallParticipant> call = stored_call(data.path());
  ASSERT_EQ(call.size(), 1u) << "the local user is in the voice conversation's call";
  EXPECT_EQ(call[0].user.rfind("u_", 0), 0u);
  ASSERT_TRUE(call[0].ticket);
  EXPECT_EQ(call[0].ticket->rfind("{", 0), 0u) << "a network ticket: " << *call[0].ticket;
  EXPECT_TRUE(call[0].talking);
  EXPECT_FALSE(call[0].muted || call[0].deafened || call[0].audio_only || call[0].sharing);
}

}  // namespace
}  // namespace chat::app
