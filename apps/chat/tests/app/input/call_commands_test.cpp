// The call's targets through the window: what each dispatches into the real document, what it
// leaves in the local call and in the participant record, and the header's call button.
#include "app/input/call_commands.hpp"

#include <gtest/gtest.h>

#include <vesk_ui/shot_frame.hpp>

#include "app/chat_view.hpp"
#include "call_window_support.hpp"
#include "doc/structure_writers.hpp"
#include "screen_share_support.hpp"

namespace chat::app {
namespace {

using media::MediaKind;
using testing::CallWindow;

// The action names a join reports, in order: joining, then the connection, then the state.
// activate returns the names it dispatched as one vector, so both order and count must match.
const std::vector<std::string> kJoin{"Join call", "Update call connection", "Update call state"};
// A change of one flag (mute, deafen or camera) dispatches only the state update.
const std::vector<std::string> kState{"Update call state"};
// Targets that only change the local view, or are refused, dispatch nothing.
const std::vector<std::string> kNone{};

// The local call's flags, and the local participant's record as the document holds it (none:
// not in the call).
struct CallState {
  // The fields are in the order the steps' braced lists give them; participants mirrors
  // LocalCall::participants_expanded, not a count.
  bool in_call, muted, deafened, audio_only, expanded, participants;
  std::optional<doc::CallParticipant> record;
  // The defaulted equality compares every flag and the optional record, so a step fails on a
  // record present where none was expected, and the reverse.
  bool operator==(const CallState&) const = default;
};

// Lets gtest print both sides of a failed CallState comparison field by field.
std::ostream& operator<<(std::ostream& out, const CallState& s) {
  out << "in_call " << s.in_call << " muted " << s.muted << " deafened " << s.deafened
      << " audio_only " << s.audio_only << " expanded " << s.expanded << " participants "
      << s.participants << " record ";
  if (!s.record) return out << "none";
  return out << "{talking " << s.record->talking << " muted " << s.record->muted << " deafened "
             << s.record->deafened << " audio_only " << s.record->audio_only << "}";
}

// Only the record in c_lounge is read, so a participant record in any other conversation does not
// show here.
CallState state_of(const CallWindow& w) {
  const media::LocalCall& c = w.app->call;
  return {c.in_call,
          c.muted,
          c.deafened,
          c.audio_only,
          c.expanded,
          c.participants_expanded,
          w.participant("c_lounge")};
}

// The record of the local user with the ticket of the simulated backend.
doc::CallParticipant record(bool muted, bool deafened, bool audio_only) {
  // talking is the opposite of muted, so record(false, false, false) is talking and record(true,
  // true, false) is not; fields not named keep their defaults.
  return {.user = "u_local",
          .ticket = "sim://local",
          .talking = !muted,
          .muted = muted,
          .deafened = deafened,
          .audio_only = audio_only};
}

// All steps run in order on one CallWindow, and each expected state starts from the one before it:
// after "deafen also mutes" both flags are set, and the next mute clears both.
TEST(CallCommands, EachTargetDispatchesItsActionsAndLeavesItsFlags) {
  struct Step {
    const char* what;
    HitTarget target;
    std::vector<std::string> dispatched;
    CallState after;
  };
  // The order of the steps is part of the test; moving one changes what every later step starts
  // from.
  const std::vector<Step> steps{
      {"join from the voice row",
       hit::VoiceChannel{"c_lounge"},
       kJoin,
       {true, false, false, false, false, true, record(false, false, false)}},
      {"mute",
       hit::CallMute{},
       kState,
       {true, true, false, false, false, true, record(true, false, false)}},
      {"unmute",
       hit::CallMute{},
       kState,
       {true, false, false, false, false, true, record(false, false, false)}},
      {"deafen also mutes",
       hit::CallDeafen{},
       kState,
       {true, true, true, false, false, true, record(true, true, false)}},
      {"unmute also undeafens",
       hit::CallMute{},
       kState,
       {true, false, false, false, false, true, record(false, false, false)}},
      {"camera off",
       hit::CallAudioOnly{},
       kState,
       {true, false, false, true, false, true, record(false, false, true)}},
      {"participant list closed",
       hit::CallParticipantsToggle{},
       kNone,
       {true, false, false, true, false, false, record(false, false, true)}},
      {"expand",
       hit::CallExpand{},
       kNone,
       {true, false, false, true, true, false, record(false, false, true)}},
      {"the header's button in a call shrinks it again",
       hit::StartCall{},
       kNone,
       {true, false, false, true, false, false, record(false, false, true)}},
      {"the conversation's row again: the same call, no leave",
       hit::Channel{"c_lounge"},
       {"Update call state"},
       {true, false, false, true, false, false, record(false, false, true)}},
      {"leave",
       hit::CallLeave{},
       {"Leave call"},
       {false, false, false, true, false, false, std::nullopt}},
      {"leave out of a call does nothing",
       hit::CallLeave{},
       kNone,
       {false, false, false, true, false, false, std::nullopt}},
      {"the header's button joins the first voice conversation, camera still off",
       hit::StartCall{},
       kJoin,
       {true, false, false, true, false, false, record(false, false, true)}},
  };
  CallWindow w;
  // Taken once: no step may change the open conversation, not even the click on the voice
  // conversation's own row.
  const std::string shown = w.app->view.current_conversation;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    w.app->redraw_requested = false;
    // Each step checks what the target dispatched and, just after, the whole call state it left.
    EXPECT_EQ(w.activate(step.target), step.dispatched);
    EXPECT_EQ(state_of(w), step.after);
    EXPECT_EQ(w.app->view.current_conversation, shown) << "a call opens no conversation";
  }
  // The last step joined again through the header's button; in this fixture the first voice
  // conversation is c_lounge, so the call is back there with the microphone published and the join
  // chime last.
  EXPECT_EQ(w.app->call.channel_id, "c_lounge");
  EXPECT_TRUE(w.backend->is_published(MediaKind::Microphone));
  EXPECT_EQ(w.app->chimes.chime_cue, audio::ChimeCue::Join);
}

TEST(CallCommands, LeavingUnpublishesTheMicrophoneChimesAndAsksForAFrame) {
  CallWindow w;
  w.activate(hit::VoiceChannel{"c_lounge"});
  ASSERT_TRUE(w.backend->is_published(MediaKind::Microphone));
  // Cleared after the join, so the check below shows that the leave itself asked for a frame.
  w.app->redraw_requested = false;
  w.activate(hit::CallLeave{});
  EXPECT_FALSE(w.backend->is_published(MediaKind::Microphone));
  EXPECT_EQ(w.app->chimes.chime_cue, audio::ChimeCue::Leave);
  EXPECT_TRUE(w.app->redraw_requested);
  EXPECT_FALSE(w.app->call_active());
}

TEST(CallCommands, JoiningAnotherVoiceConversationLeavesTheFirstCall) {
  CallWindow w;
  // A second voice conversation, so that its row can be clicked while the call is in c_lounge.
  doc::create_channel(w.doc, "ws_home", "cat_home_voice", "c_studio", "Studio",
                      doc::ChannelKind::Voice);
  w.activate(hit::VoiceChannel{"c_lounge"});
  EXPECT_TRUE(w.app->call_active());
  std::vector<std::string> expected{"Leave call"};
  // The expected dispatch is the leave followed by the three names of a join.
  expected.insert(expected.end(), kJoin.begin(), kJoin.end());
  EXPECT_EQ(w.activate(hit::Channel{"c_studio"}), expected);
  // The old call's participant record is gone and the new one holds the local user.
  EXPECT_FALSE(w.participant("c_lounge"));
  EXPECT_TRUE(w.participant("c_studio"));
  EXPECT_EQ(w.app->call.channel_id, "c_studio");
}

TEST(CallCommands, StartingACallInAWorkspaceWithoutVoiceConversationsMakesOne) {
  CallWindow w;
  // With the only voice conversation removed, the header's button has nothing to join.
  doc::delete_channel(w.doc, "c_lounge");
  // The app's view must drop the deleted conversation before StartCall looks for one.
  refresh_view(*w.app, w.doc);
  // The conversation is created first and then joined with the usual three names.
  std::vector<std::string> expected{"Create channel"};
  expected.insert(expected.end(), kJoin.begin(), kJoin.end());
  EXPECT_EQ(w.activate(hit::StartCall{}), expected);
  ASSERT_TRUE(w.app->call.in_call);
  const doc::Channel* voice = find_channel(*w.app, w.app->call.channel_id);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->name, "Voice");
  EXPECT_EQ(voice->kind, doc::ChannelKind::Voice);
  EXPECT_EQ(voice->workspace, "ws_home");
  // The created conversation has no category and lives in the workspace shown, ws_home, with an id
  // starting "c_".
  EXPECT_EQ(voice->category, "");
  EXPECT_EQ(voice->id.rfind("c_", 0), 0u);
}

TEST(CallCommands, WithoutWritePermissionOnlyTheViewOfTheCallChanges) {
  CallWindow w;
  w.activate(hit::VoiceChannel{"c_lounge"});
  const CallState in_call = state_of(w);
  // Permissions drop to Comment only after the join, so the call is already running.
  w.app->permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
  // Each target that writes to the document dispatches nothing and leaves every flag and the
  // record as they were.
  for (const HitTarget& target : std::vector<HitTarget>{hit::CallMute{}, hit::CallDeafen{},
                                                        hit::CallAudioOnly{}, hit::StartCall{}}) {
    SCOPED_TRACE(hit_target_debug(target));
    EXPECT_EQ(w.activate(target), kNone);
    EXPECT_EQ(state_of(w), in_call);
  }
  // The participant list and the expanded view are local to the window, so they still change: the
  // list was open after the join and closes, and the call expands.
  EXPECT_EQ(w.activate(hit::CallParticipantsToggle{}), kNone);
  EXPECT_FALSE(w.app->call.participants_expanded);
  EXPECT_EQ(w.activate(hit::CallExpand{}), kNone);
  EXPECT_TRUE(w.app->call.expanded);
  EXPECT_EQ(w.activate(hit::CallLeave{}), (std::vector<std::string>{"Leave call"}))
      << "leaving needs no permission";

  // Once the call is left, none of the three ways in can join.
  for (const HitTarget& target : std::vector<HitTarget>{
           hit::VoiceChannel{"c_lounge"}, hit::Channel{"c_lounge"}, hit::StartCall{}}) {
    SCOPED_TRACE(hit_target_debug(target));
    EXPECT_EQ(w.activate(target), kNone);
    EXPECT_FALSE(w.app->call.in_call);
  }
}

// The share button asks the desktop; its answer, frames later, starts the share in the frame's
// sync, which publishes it; the button again stops it.
TEST(CallCommands, SharingTheScreenAsksTheDesktopAndTheFrameThatHasTheAnswerShares) {
  CallWindow w;
  // The scripted desktop records each request in asked, hands out queued answers and counts open
  // sessions; it is installed as the share's capture request.
  auto desktop = std::make_shared<media::testing::DesktopScript>();
  w.app->screen_share.request_capture = media::testing::scripted_desktop(desktop);
  // Outside a call the button neither asks the desktop nor dispatches.
  EXPECT_EQ(w.activate(hit::CallShareScreen{}), kNone);
  EXPECT_TRUE(desktop->asked.empty()) << "only in a call";

  w.activate(hit::VoiceChannel{"c_lounge"});
  // In a call the press asks once but dispatches nothing; the share waits for the answer.
  EXPECT_EQ(w.activate(hit::CallShareScreen{}), kNone);
  EXPECT_EQ(desktop->asked.size(), 1u);
  // A sync with no answer queued writes nothing.
  EXPECT_TRUE(w.changes_of([&] { sync(*w.app, w.doc); }).empty()) << "no answer yet";

  desktop->answers.push_back(std::uint32_t{42});
  w.app->redraw_requested = false;
  // The sync after the answer is queued starts the share, marks the participant record as sharing,
  // publishes the screen and asks for a frame.
  EXPECT_EQ(w.changes_of([&] { sync(*w.app, w.doc); }),
            (std::vector<std::string>{"Start presenting"}));
  EXPECT_TRUE(w.app->call.sharing);
  EXPECT_TRUE(w.participant("c_lounge")->sharing);
  EXPECT_TRUE(w.backend->is_published(MediaKind::ScreenSharing));
  EXPECT_TRUE(w.app->redraw_requested);

  // A second press stops at once, without waiting for a sync, and releases the desktop session.
  EXPECT_EQ(w.activate(hit::CallShareScreen{}), (std::vector<std::string>{"Stop presenting"}));
  EXPECT_FALSE(w.app->call.sharing);
  EXPECT_FALSE(w.participant("c_lounge")->sharing);
  EXPECT_FALSE(w.backend->is_published(MediaKind::ScreenSharing));
  EXPECT_EQ(desktop->sessions_open, 0) << "the desktop's session is let go";
}

// The header's call button, through a drawn frame: its label (and so its width) follows the
// call.
TEST(CallCommands, TheHeadersCallButtonShowsTheCall) {
  std::unique_ptr<ChatApp> app = testing::interactive_app();
  app->pipelines = media::testing::test_pipelines();
  vesk_ui::ShotFrame frame(vesk_ui::shot_theme({}), {1280, 800});
  // Runs a whole frame (sync, layout, draw) and keeps the last StartCall region the drawing left
  // in hit_regions; none if the button was not drawn.
  const auto button = [&] {
    frame.sync(*app);
    EXPECT_FALSE(frame.layout(*app));
    frame.draw(*app);
    std::optional<HitRegion> found;
    for (const HitRegion& r : app->hit_regions) {
      if (std::holds_alternative<hit::StartCall>(r.target)) found = r;
    }
    return found;
  };
  vesk_ui::TextRenderer text;
  const vesk_ui::Theme& theme = frame.theme();
  // A button's width is its label's measured width at the theme's button text size plus padding on
  // both sides.
  const auto width_of = [&](const char* label) {
    return text.measure(label, theme.button_text_size).width + 2 * theme.padding;
  };
  const std::optional<HitRegion> idle = button();
  ASSERT_TRUE(idle);
  EXPECT_NEAR(idle->x1 - idle->x0, width_of("📹 Call"), 1e-6);

  // Clicks a point 2 px inside the button's top-left corner, resolved through the hit regions as a
  // real click would be.
  activate_target(*app, *hit_target_at(app->hit_regions, idle->x0 + 2, idle->y0 + 2),
                  frame.document());
  ASSERT_TRUE(app->call.in_call);
  const std::optional<HitRegion> in_call = button();
  ASSERT_TRUE(in_call);
  EXPECT_NEAR(in_call->x1 - in_call->x0, width_of("● In call"), 1e-6);
  // The right edge stays where it was while the width changes, so the button grows and shrinks to
  // the left.
  EXPECT_DOUBLE_EQ(in_call->x1, idle->x1);
}

}  // namespace
}  // namespace chat::app
