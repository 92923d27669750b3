// The screen-capture request against a scripted portal on a private session bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture_wait.hpp"
#include "private_bus.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"
#include "test_portal.hpp"
#include "vesk_ui/screen_capture.hpp"

namespace vesk_ui::testing {
namespace {

using capture::CaptureEnd;
using capture::ChannelClosed;
using capture::ScreenCaptureSettings;
using capture::ScreenShare;

// Everything a test needs to hold while a request runs: the bus (also the session bus of this
// process, found through DBUS_SESSION_BUS_ADDRESS as the program finds its own) and the portal.
struct Desktop {
  // Members are built in declaration order (bus, session_bus, portal), so bus already exists when
  // the initializers read its address. They are torn down in reverse: the portal first, then the
  // environment variable is restored, then the bus.
  explicit Desktop(PortalScript script)
      : session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address()),
        portal(bus.address(), std::move(script)) {}
  bool ok() const { return bus.ok() && portal.ok(); }
  // Joins both messages so a failed ok() shows whichever part broke.
  std::string problem() const { return bus.problem() + portal.problem(); }
  // No session or request of ours is left open on the desktop.
  bool tidy() const {
    // Polled for up to 5 s rather than read once: closes reach the portal through the bus after
    // the capture side has moved on.
    return wait_until(
        [&] {
          PortalRecord r = portal.record();
          return r.sessions_open == 0 && r.requests_open == 0;
        },
        5s);
  }

  PrivateBus bus;
  ScopedEnv session_bus;
  TestPortal portal;
};

// Starts from PortalScript's defaults and sets only the streams to hand over. The other tests
// change single steps from there.
PortalScript granting(std::vector<std::uint32_t> streams) {
  PortalScript script;
  script.streams = std::move(streams);
  return script;
}

// Of the streams 77 and 78, only the first becomes the answer. The request records monitors and
// windows, an embedded cursor and no multiple selection, per the messages on the checks.
TEST(ScreenCapture, GrantAnswersTheFirstNodeAndHoldsTheSessionUntilDropped) {
  Desktop desktop(granting({77, 78}));
  ASSERT_TRUE(desktop.ok()) << desktop.problem();
  auto channel = capture::request_screen_capture(kEverySource);
  auto answer = next_answer(channel);
  ASSERT_TRUE(std::holds_alternative<ScreenShare>(answer));
  // Moved out so that `share` alone owns the session; destroying it in the block below must close
  // exactly one session.
  auto share = std::get<ScreenShare>(std::move(answer));
  EXPECT_EQ(share.node, 77u);
  EXPECT_FALSE(share.session.closed());

  PortalRecord asked = desktop.portal.record();
  EXPECT_EQ(asked.types, 3u) << "monitors and windows";
  EXPECT_EQ(asked.cursor_mode, 2u) << "cursor embedded";
  EXPECT_EQ(asked.multiple, false);
  EXPECT_EQ(asked.sessions_open, 1);
  // The answer is handed out once.
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(channel.try_receive()));

  { ScreenShare dropped = std::move(share); }
  EXPECT_TRUE(desktop.tidy());
  EXPECT_EQ(desktop.portal.record().session_closes, 1);
}

TEST(ScreenCapture, DesktopEndingTheSessionWhileSharingShowsOnTheSession) {
  Desktop desktop(granting({77}));
  ASSERT_TRUE(desktop.ok()) << desktop.problem();
  auto channel = capture::request_screen_capture(kEverySource);
  auto answer = next_answer(channel);
  ASSERT_TRUE(std::holds_alternative<ScreenShare>(answer));
  auto share = std::get<ScreenShare>(std::move(answer));

  // The portal closes the session on its side; the held share must see it without any call on the
  // channel.
  desktop.portal.close_sessions();
  EXPECT_TRUE(wait_until([&] { return share.session.closed(); }, 5s));
}

// The desktop offers only monitors and a hidden cursor. Although kEverySource asks for everything,
// the request narrows types to 1 and sends no cursor mode at all.
TEST(ScreenCapture, AsksOnlyForWhatTheDesktopOffers) {
  PortalScript script = granting({5});
  script.source_types = 1;  // monitors only
  script.cursor_modes = 1;  // hidden only
  Desktop desktop(script);
  ASSERT_TRUE(desktop.ok()) << desktop.problem();
  auto channel = capture::request_screen_capture(kEverySource);
  ASSERT_TRUE(std::holds_alternative<ScreenShare>(next_answer(channel)));
  PortalRecord asked = desktop.portal.record();
  EXPECT_EQ(asked.types, 1u);
  EXPECT_EQ(asked.cursor_mode, std::nullopt);
}

// answer_timeout defaults to the same 15 s as next_answer's limit. Only NeverAnswered lowers it,
// so the request gives up before the wait does.
struct EndingCase {
  const char* name;
  PortalScript script;
  CaptureEnd why;
  std::chrono::milliseconds answer_timeout{15'000};
};

// Lets gtest print a failing case by its name alone.
void PrintTo(const EndingCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<EndingCase> ending_cases() {
  std::vector<EndingCase> cases;
  // Each case starts from a script that would grant node 77, and `change` breaks one step or
  // field, so every case differs from a grant by one thing.
  auto add = [&](const char* name, CaptureEnd why, auto change) {
    EndingCase c{name, granting({77}), why};
    change(c);
    cases.push_back(std::move(c));
  };
  add("RefusedAtStart", CaptureEnd::Refused,
      [](EndingCase& c) { c.script.start = PortalReply::Refuse; });
  add("RefusedAtCreateSession", CaptureEnd::Refused,
      [](EndingCase& c) { c.script.create_session = PortalReply::Refuse; });
  add("CancelledAtSelectSources", CaptureEnd::Cancelled,
      [](EndingCase& c) { c.script.select_sources = PortalReply::Cancel; });
  add("CancelledAtStart", CaptureEnd::Cancelled,
      [](EndingCase& c) { c.script.start = PortalReply::Cancel; });
  add("NoStreams", CaptureEnd::NoStreams, [](EndingCase& c) { c.script.streams.clear(); });
  add("SessionClosedBeforeTheAnswer", CaptureEnd::SessionClosed,
      [](EndingCase& c) { c.script.start = PortalReply::CloseSession; });
  add("SessionClosedAtCreation", CaptureEnd::SessionClosed,
      [](EndingCase& c) { c.script.create_session = PortalReply::CloseSession; });
  // Start never replies. With a 300 ms answer timeout the request itself must end with TimedOut
  // well inside next_answer's 15 s.
  add("NeverAnswered", CaptureEnd::TimedOut, [](EndingCase& c) {
    c.script.start = PortalReply::Silent;
    c.answer_timeout = 300ms;
  });
  add("NoSourceOnOffer", CaptureEnd::NoSources, [](EndingCase& c) { c.script.source_types = 4; });
  return cases;
}

class ScreenCaptureEnding : public ::testing::TestWithParam<EndingCase> {};

// Every way a request can end without a share must close the channel with its reason and leave no
// session or request open on the desktop.
TEST_P(ScreenCaptureEnding, ClosesTheChannelWithoutAnswerAndLeavesNothingOpen) {
  const EndingCase& c = GetParam();
  Desktop desktop(c.script);
  ASSERT_TRUE(desktop.ok()) << desktop.problem();
  ScreenCaptureSettings settings;
  settings.answer_timeout = c.answer_timeout;
  auto channel = capture::request_screen_capture(kEverySource, settings);
  auto answer = next_answer(channel);
  ASSERT_TRUE(std::holds_alternative<ChannelClosed>(answer));
  const auto& closed = std::get<ChannelClosed>(answer);
  EXPECT_EQ(closed.why, c.why) << closed.detail;
  EXPECT_TRUE(desktop.tidy()) << "a session or dialog was left open on the desktop";
  // Once closed it stays closed.
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(channel.try_receive()));
}

// Each instance takes its case name, so a failure names the ending it hit.
INSTANTIATE_TEST_SUITE_P(Portal, ScreenCaptureEnding, ::testing::ValuesIn(ending_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Start never answers, so the dialog stays open until the channel is dropped at the end of the
// block.
TEST(ScreenCapture, DroppingTheChannelWithdrawsTheOpenDialog) {
  PortalScript script = granting({77});
  script.start = PortalReply::Silent;
  Desktop desktop(script);
  ASSERT_TRUE(desktop.ok()) << desktop.problem();
  {
    auto channel = capture::request_screen_capture(kEverySource);
    ASSERT_TRUE(wait_until(
        [&] {
          // The earlier requests are open for a moment too: only Start's is left unanswered.
          const PortalRecord r = desktop.portal.record();
          // Waiting for starts == 1 makes sure the one open request is Start's and not an earlier
          // step's.
          return r.starts == 1 && r.requests_open == 1 && r.sessions_open == 1;
        },
        10s));
    EXPECT_TRUE(std::holds_alternative<capture::NoAnswerYet>(channel.try_receive()));
  }
  EXPECT_TRUE(desktop.tidy());
  // Exactly one request close and one session close: Start's request and the session it belonged
  // to.
  EXPECT_EQ(desktop.portal.record().request_closes, 1);
  EXPECT_EQ(desktop.portal.record().session_closes, 1);
}

// The address is given in settings, so the request goes to this bus, where no portal is listening.
TEST(ScreenCapture, NoPortalOnTheBusClosesTheChannel) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.problem();
  ScreenCaptureSettings settings;
  settings.bus_address = bus.address();
  auto channel = capture::request_screen_capture(kEverySource, settings);
  auto answer = next_answer(channel);
  ASSERT_TRUE(std::holds_alternative<ChannelClosed>(answer));
  EXPECT_EQ(std::get<ChannelClosed>(answer).why, CaptureEnd::NoPortal)
      << std::get<ChannelClosed>(answer).detail;
}

// Both an absent address, with the variable unset and an empty runtime directory, and an explicit
// socket path that does not exist must end in NoBus.
TEST(ScreenCapture, NoBusClosesTheChannel) {
  TempDir empty_runtime;
  ScopedEnv no_address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", empty_runtime.path().string());
  for (std::optional<std::string> address :
       {std::optional<std::string>{},
        std::optional<std::string>("unix:path=" + empty_runtime.file("no-bus-here"))}) {
    ScreenCaptureSettings settings;
    settings.bus_address = address;
    auto channel = capture::request_screen_capture(kEverySource, settings);
    auto answer = next_answer(channel);
    ASSERT_TRUE(std::holds_alternative<ChannelClosed>(answer));
    EXPECT_EQ(std::get<ChannelClosed>(answer).why, CaptureEnd::NoBus)
        << address.value_or("(session bus)") << ": " << std::get<ChannelClosed>(answer).detail;
  }
}

// With no address in the environment, the request must find the bus in XDG_RUNTIME_DIR, where this
// one listens.
TEST(ScreenCapture, FindsTheSessionBusInTheRuntimeDirectory) {
  PrivateBus bus;  // listens on $dir/bus, as a login session's bus does
  ASSERT_TRUE(bus.ok()) << bus.problem();
  ScopedEnv no_address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", bus.runtime_dir().string());
  TestPortal portal(bus.address(), granting({9}));
  ASSERT_TRUE(portal.ok()) << portal.problem();
  auto channel = capture::request_screen_capture(kEverySource);
  auto answer = next_answer(channel);
  ASSERT_TRUE(std::holds_alternative<ScreenShare>(answer));
  EXPECT_EQ(std::get<ScreenShare>(answer).node, 9u);
}

}  // namespace
}  // namespace vesk_ui::testing
