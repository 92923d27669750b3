// The screen share with a scripted desktop: the share command, the desktop's answer frames
// later, the screen pipeline on a test source, and every document change on the real action
// road of a real document.
#include "media/screen_share.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/gst_runtime.hpp"
#include "screen_share_support.hpp"

namespace chat::media {
namespace {

using namespace std::chrono_literals;
using testing::ShareRig;
using vesk_ui::capture::CaptureEnd;
using vesk_ui::capture::ChannelClosed;
using Clock = vesk_callstream::Clock;

// The node the scripted desktop hands out. ScriptedChannel turns it into a ScreenGrant with a
// ScriptedSession that counts itself open.
constexpr std::uint32_t kNode = 57;

class ScreenShare : public ::testing::Test {
 protected:
  // GStreamer is initialised once for the whole suite.
  static void SetUpTestSuite() { ASSERT_TRUE(audio::init_gstreamer().chimes_enabled); }

  // Every test starts with the fixture's rig already in voice channel v1.
  ScreenShare() { rig.join("v1"); }

  // Pressed, answered with a node and taken on the next frame.
  void share_now() {
    // The press leaves a request with no answer yet. The queued node is then taken by the frame's
    // poll of that request.
    rig.press_share();
    rig.desktop->answers.push_back(kNode);
    rig.frame();
    ASSERT_TRUE(rig.call.sharing);
  }

  // The share holds its capture pipeline, its sender and the desktop session all at once.
  bool holding_the_screen() const {
    return rig.media.screen_capture && rig.media.screen_sender && rig.media.screen_session;
  }
  // Also requires the scripted desktop's open count to be 0, which drops only when each
  // ScriptedSession is destroyed.
  bool holding_nothing() const {
    return !rig.media.screen_capture && !rig.media.screen_sender && !rig.media.screen_session &&
           rig.desktop->sessions_open == 0;
  }
  bool recorded_sharing() const { return rig.participant("v1", "u_me")->sharing; }

  // Frames (bounded in time) until the pump has sent a screen chunk.
  bool frames_until_a_screen_chunk_is_sent() {
    // Screen chunks come from the pipeline in real time, so the rig is framed every 5 ms until
    // backend->sent holds a ScreenSharing chunk, giving up after 10 s.
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      rig.frame();
      for (const auto& sent : rig.backend->sent) {
        if (sent.kind == MediaKind::ScreenSharing) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  ShareRig rig;
};

// With no answer queued, the channel returns NoAnswerYet, so the first frame leaves the request
// waiting.
TEST_F(ScreenShare, TwoPressesBeforeTheAnswerAskTheDesktopOnceAndTheAnswerStartsTheShare) {
  rig.press_share();
  rig.press_share();
  rig.frame();
  ASSERT_EQ(rig.desktop->asked.size(), 1u) << "the second press is refused while one waits";
  const auto& asked = rig.desktop->asked.front();
  // The desktop is asked to offer monitors and windows with the cursor drawn in.
  EXPECT_TRUE(asked.monitors && asked.windows && asked.embed_cursor);
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_TRUE(rig.published_sharing().empty());

  rig.desktop->answers.push_back(kNode);
  // The flag is cleared here, so the check below proves that the answering frame requested a
  // redraw.
  rig.redraw_requested = false;
  rig.frame();
  EXPECT_TRUE(rig.call.sharing);
  EXPECT_TRUE(holding_the_screen());
  EXPECT_EQ(rig.desktop->sessions_open, 1);
  EXPECT_TRUE(rig.backend->is_published(MediaKind::ScreenSharing));
  EXPECT_EQ(rig.published_sharing(), std::vector<bool>{true});
  EXPECT_TRUE(recorded_sharing());
  // publish_share_state_if_dirty in the same frame has already dispatched the state and cleared
  // the flag.
  EXPECT_FALSE(rig.media.share_state_dirty);
  EXPECT_TRUE(rig.redraw_requested);
  EXPECT_FALSE(rig.share.screen_request);
  EXPECT_TRUE(frames_until_a_screen_chunk_is_sent());
}

// The answer is queued before the press, so the press's own look at the channel receives the
// grant.
TEST_F(ScreenShare, ADesktopThatAnswersAtOnceIsSharedByThePressItself) {
  rig.desktop->answers.push_back(kNode);
  rig.press_share();
  EXPECT_TRUE(rig.call.sharing);
  EXPECT_EQ(rig.published_sharing(), std::vector<bool>{true});
  EXPECT_TRUE(rig.redraw_requested);
  EXPECT_FALSE(rig.media.share_state_dirty);
}

// The answer arrives after leaving the call. It must end the request and release the granted
// session without starting a share.
TEST_F(ScreenShare, AnAnswerAfterLeavingTheCallStartsNothingAndLetsTheDesktopGo) {
  rig.press_share();
  auto ctx = rig.context();
  leave_call(rig.call, ctx);
  rig.desktop->answers.push_back(kNode);
  rig.frame();
  EXPECT_FALSE(rig.share.screen_request) << "the answer ended the request";
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_TRUE(holding_nothing());
  EXPECT_FALSE(rig.backend->is_published(MediaKind::ScreenSharing));
  EXPECT_TRUE(rig.published_sharing().empty());
}

TEST_F(ScreenShare, StoppingUnpublishesTheScreenAndPublishesSharingOff) {
  share_now();
  ASSERT_TRUE(recorded_sharing());
  rig.redraw_requested = false;
  // A second press stops the share, and the rest of the call is untouched.
  rig.press_share();
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_TRUE(holding_nothing()) << "the desktop's session is closed with the pipeline";
  EXPECT_FALSE(rig.backend->is_published(MediaKind::ScreenSharing));
  EXPECT_EQ(rig.published_sharing(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(recorded_sharing());
  EXPECT_TRUE(rig.redraw_requested);
  EXPECT_TRUE(rig.backend->is_published(MediaKind::Microphone)) << "the call goes on";

  // The third press opens a fresh request, bringing the desktop's count of asks to 2.
  rig.press_share();
  EXPECT_EQ(rig.desktop->asked.size(), 2u) << "the next press asks again";
}

TEST_F(ScreenShare, TheDesktopEndingTheShareStopsItOnTheNextFrame) {
  share_now();
  // Every ScriptedSession now reports closed(), and watch_screen_share on the next frame reacts to
  // that.
  rig.desktop->sessions_ended = true;
  rig.frame();
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_TRUE(holding_nothing());
  EXPECT_FALSE(rig.backend->is_published(MediaKind::ScreenSharing));
  EXPECT_EQ(rig.published_sharing(), (std::vector<bool>{true, false}));
  EXPECT_FALSE(recorded_sharing());
  EXPECT_FALSE(rig.media.media_status) << "the person stopped it there; nothing to say";
  EXPECT_TRUE(rig.call.in_call);
}

TEST_F(ScreenShare, ARefusalOrAClosedChannelEndsTheRequestWithoutAWord) {
  // One rig serves all five ends. Each round presses, frames once with no answer, then queues the
  // closing and frames again, so each press must start a fresh request.
  for (CaptureEnd why : {CaptureEnd::Refused, CaptureEnd::Cancelled, CaptureEnd::NoStreams,
                         CaptureEnd::TimedOut, CaptureEnd::NoBus}) {
    SCOPED_TRACE(std::string(vesk_ui::capture::describe(why)));
    rig.press_share();
    rig.frame();
    rig.desktop->answers.push_back(ChannelClosed{why, "scripted"});
    rig.frame();
    EXPECT_FALSE(rig.share.screen_request);
    EXPECT_FALSE(rig.call.sharing);
    EXPECT_TRUE(holding_nothing());
    EXPECT_FALSE(rig.media.media_status);
    EXPECT_TRUE(rig.call.in_call);
  }
  EXPECT_EQ(rig.desktop->asked.size(), 5u) << "each press after a refusal asks again";
  EXPECT_TRUE(rig.published_sharing().empty());
  // No hand-over id was set, so nothing is sent back to abort.
  EXPECT_TRUE(rig.handoff.requests.empty()) << "no hand-over to abort";
}

TEST_F(ScreenShare, WithoutWritePermissionOrOutsideACallThePressDoesNothing) {
  // At Comment level the press does nothing. After leaving the call it does nothing either, so the
  // desktop is never asked.
  rig.permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
  rig.press_share();
  rig.permissions = vesk_ui::PermissionContext::permissive();
  auto ctx = rig.context();
  leave_call(rig.call, ctx);
  rig.press_share();
  EXPECT_TRUE(rig.desktop->asked.empty());

  // A node that arrives after the permission was withdrawn is let go as well.
  rig.join("v1");
  // Permission is withdrawn between the press and the answer. The node that then arrives is
  // released without sharing.
  rig.press_share();
  rig.permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
  rig.desktop->answers.push_back(kNode);
  rig.frame();
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_TRUE(holding_nothing());
}

TEST_F(ScreenShare, AHandOverNodeStartsSharingWithoutWritePermissionAndIsAnsweredByTheHandler) {
  rig.permissions = vesk_ui::PermissionContext::permissive();
  // A hand-over request carries an intent id, and a second one is refused while the first waits.
  ASSERT_TRUE(request_screen_share(rig.share, rig.permissions, "intent-1"));
  EXPECT_FALSE(request_screen_share(rig.share, rig.permissions, "intent-2"))
      << "one request at a time";
  // Permission is lowered before the poll, yet the hand-over grant still starts the share.
  rig.permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
  rig.desktop->answers.push_back(kNode);
  auto ctx = rig.context();
  poll_screen_share_request(rig.call, rig.media, rig.share, rig.handoff, ctx);
  EXPECT_TRUE(rig.call.sharing);
  EXPECT_TRUE(holding_the_screen());
  EXPECT_TRUE(rig.backend->is_published(MediaKind::ScreenSharing));
  EXPECT_EQ(rig.handoff.handoff_id, "intent-1");
  EXPECT_TRUE(rig.handoff.publish);
  // With a hand-over, the share state is not marked dirty for the frame's publish step.
  EXPECT_FALSE(rig.media.share_state_dirty) << "the intent handler answers instead";
}

// A refused hand-over leaves the call, sends one ContinuationAbort carrying the same intent id,
// and clears both hand-over fields.
TEST_F(ScreenShare, AHandOverWhoseRequestFailsIsAbortedAndTheCallReset) {
  ASSERT_TRUE(request_screen_share(rig.share, rig.permissions, "intent-1"));
  rig.desktop->answers.push_back(ChannelClosed{CaptureEnd::Refused, "scripted"});
  rig.frame();
  EXPECT_FALSE(rig.call.in_call);
  EXPECT_FALSE(rig.call.sharing);
  ASSERT_EQ(rig.handoff.requests.size(), 1u);
  EXPECT_EQ(rig.handoff.requests[0].payload,
            vesk_ui::AppRequestPayload(vesk_ui::ContinuationAbort{"intent-1"}));
  EXPECT_FALSE(rig.handoff.handoff_id);
  EXPECT_FALSE(rig.handoff.publish);
}

TEST_F(ScreenShare, AScreenPipelineThatDoesNotOpenStillSharesAndCanBeStopped) {
  // With the screen pipeline absent, the share is still recorded and published as on. Nothing is
  // published on the backend, though, and the hour-ahead frame finds no picture deadline to apply.
  rig.pipelines.screen = testing::absent_pipelines().screen;
  share_now();
  EXPECT_EQ(rig.published_sharing(), std::vector<bool>{true});
  EXPECT_FALSE(rig.media.screen_capture || rig.media.screen_sender);
  EXPECT_FALSE(rig.backend->is_published(MediaKind::ScreenSharing));
  rig.frame(Clock::now() + 1h);
  EXPECT_TRUE(rig.call.sharing) << "nothing to wait for without a pipeline";
  rig.press_share();
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_EQ(rig.published_sharing(), (std::vector<bool>{true, false}));
  EXPECT_EQ(rig.desktop->sessions_open, 0);
}

// A pipeline that never shows a picture, as pipewiresrc on a node that is not there, and one
// that fails once started. Either way the share ends with a status and the call goes on.
TEST_F(ScreenShare, AScreenThatNeverDeliversOrFailsEndsTheShareWithAStatus) {
  struct Case {
    const char* screen;
    bool fails;  // else it waits for a picture forever
    const char* status;
  };
  const Case cases[] = {
      {"appsrc is-live=true ! videoconvert ! videoscale ! "
       "video/x-raw,format=RGBA,width={w},height={h} ! appsink name=sink sync=false",
       false, "Screen sharing stopped: the screen sent no picture"},
      {"videotestsrc is-live=true ! identity error-after=3 ! videoconvert ! videoscale ! "
       "video/x-raw,format=RGBA,width={w},height={h} ! appsink name=sink sync=false",
       true, "Screen sharing stopped: Failed after iterations as requested."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    // Each case uses its own rig. The fixture's rig is left idle.
    ShareRig one;
    one.pipelines.screen = c.screen;
    one.join("v1");
    one.press_share();
    one.desktop->answers.push_back(kNode);
    const auto start = Clock::now();
    // The frame at `start` takes the answer. The deadline then falls exactly at start +
    // kScreenFirstPictureLimit: one millisecond earlier the share goes on, and at that time it
    // ends.
    one.frame(start);
    ASSERT_TRUE(one.call.sharing);
    ASSERT_TRUE(one.media.screen_capture);
    if (c.fails) {
      // The error is posted from the pipeline's own thread, a moment after it starts.
      const auto give_up = start + 5s;
      // Frames run every 5 ms, for up to 5 s of real time, until the posted error ends the share.
      while (one.call.sharing && Clock::now() < give_up) {
        std::this_thread::sleep_for(5ms);
        one.frame();
      }
    } else {
      one.frame(start + kScreenFirstPictureLimit - 1ms);
      EXPECT_TRUE(one.call.sharing) << "a moment before the deadline";
      one.frame(start + kScreenFirstPictureLimit);
    }
    EXPECT_FALSE(one.call.sharing);
    EXPECT_EQ(one.media.media_status, c.status);
    EXPECT_FALSE(one.media.screen_capture || one.media.screen_session);
    // The desktop session was released along with the pipeline, in both cases.
    EXPECT_EQ(one.desktop->sessions_open, 0);
    EXPECT_FALSE(one.backend->is_published(MediaKind::ScreenSharing));
    EXPECT_EQ(one.published_sharing(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(one.call.in_call);
  }
}

// Once a chunk has been sent, a frame ten limits ahead must neither stop the share nor set a
// status.
TEST_F(ScreenShare, AScreenThatDeliversIsNeverStoppedByTheDeadline) {
  share_now();
  ASSERT_TRUE(frames_until_a_screen_chunk_is_sent());
  rig.frame(Clock::now() + 10 * kScreenFirstPictureLimit);
  EXPECT_TRUE(rig.call.sharing);
  EXPECT_FALSE(rig.media.media_status);
}

}  // namespace
}  // namespace chat::media
