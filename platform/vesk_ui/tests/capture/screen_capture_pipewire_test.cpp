// The whole screen path on real parts: a private bus, PipeWire with its session manager, a live
// 1280 x 960 source node, the portal handing that node over, and the program's screen pipeline
// reading pictures from it.

#include <gtest/gtest.h>

#include "capture_wait.hpp"
#include "pipewire_session.hpp"
#include "private_bus.hpp"
#include "scoped_env.hpp"
#include "screen_consumer.hpp"
#include "test_portal.hpp"
#include "vesk_ui/screen_capture.hpp"

namespace vesk_ui::testing {
namespace {

TEST(ScreenCapturePipeWire, GrantedNodeDeliversFullSizePicturesToTheScreenPipeline) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.problem();
  // Before any thread starts: this process's session bus and PipeWire are the private ones.
  ScopedEnv session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address());
  ScopedEnv pipewire_dir("PIPEWIRE_RUNTIME_DIR", bus.runtime_dir().string());
  PipeWireSession pipewire(bus);
  if (!pipewire.missing_tool().empty()) GTEST_SKIP() << pipewire.missing_tool();
  ASSERT_TRUE(pipewire.ok()) << pipewire.problem();
  PortalScript script;
  script.streams = {pipewire.screen_node()};
  TestPortal portal(bus.address(), script);
  ASSERT_TRUE(portal.ok()) << portal.problem();

  auto channel = capture::request_screen_capture(kEverySource);
  auto answer = next_answer(channel);
  ASSERT_TRUE(std::holds_alternative<capture::ScreenShare>(answer));
  const auto& share = std::get<capture::ScreenShare>(answer);
  EXPECT_EQ(share.node, pipewire.screen_node());

  auto picture = first_screen_picture(share.node, 1280, 960, 10'000ms);
  ASSERT_TRUE(std::holds_alternative<ScreenPicture>(picture)) << std::get<std::string>(picture);
  const auto& got = std::get<ScreenPicture>(picture);
  EXPECT_EQ(got.width, 1280);
  EXPECT_EQ(got.height, 960);
  EXPECT_EQ(got.bytes, std::size_t{1280} * 960 * 4);
  EXPECT_FALSE(share.session.closed());
}

}  // namespace
}  // namespace vesk_ui::testing
