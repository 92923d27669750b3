// The window as the toolkit's call continuation: which saved calls it takes, and how the frame
// after the toolkit reports one ready joins it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "call_window_support.hpp"
#include "doc/structure_writers.hpp"
#include "screen_share_support.hpp"

namespace chat::app {
namespace {

using render_call::ChatCallContinuation;
using testing::CallWindow;
using vesk_ui::AppRequestPayload;

// The first-run workspace's voice conversation, the camera on and nothing muted.
const ChatCallContinuation kLounge{
    "ws_home", "c_lounge", {true, true, false, false}, {false, false, false, true}};

// Encodes a call the way the toolkit would hand it back, so that the rows below can take the valid
// form as it is or alter it.
std::string saved(const ChatCallContinuation& call) {
  return render_call::encode_call_continuation(call);
}

// Takes the call by value, applies `change` to that copy and returns it, so `kLounge` stays as
// declared. For example, `with(kLounge, camera = false)` gives the lounge call with only the
// camera flag cleared.
ChatCallContinuation with(ChatCallContinuation call, auto change) {
  change(call);
  return call;
}

TEST(CallContinuationWindow, SavesTheRunningCall) {
  CallWindow w;
  // The continuation interface is taken once and queried after each step, so each
  // `save_call_continuation` result reflects the call as it is at that moment.
  const vesk_ui::CallContinuation& continuation = *w.app->as_call_continuation();
  EXPECT_EQ(continuation.save_call_continuation(), std::nullopt) << "no call";
  w.activate(hit::VoiceChannel{"c_lounge"});
  // Going audio-only is expected to clear the camera flag and set `camera_muted`; the expected
  // record below changes exactly those two fields of `kLounge`.
  w.activate(hit::CallAudioOnly{});
  EXPECT_EQ(continuation.save_call_continuation(),
            render_call::call_continuation_record(with(kLounge, [](auto& c) {
              c.media.camera = false;
              c.controls.camera_muted = true;
            })));
  // A call in a conversation that is not a voice conversation cannot be continued elsewhere.
  media::set_call_channel(w.app->call, "c_general");
  EXPECT_EQ(continuation.save_call_continuation(), std::nullopt);
}

// Each row gets a fresh window. The test restores the row's bytes under its format number, then
// sends a pending intent and a ready report, and checks which of the five outcomes followed.
TEST(CallContinuationWindow, OnlyASupportedCallOfThisDocumentIsRestoredAndOnlyItsOwnIntentApplied) {
  enum class Outcome {
    Refused,     // not restored; the frame applies nothing
    NotApplied,  // restored, but the pending intent asks for another call
    Accepted,    // in the call, the intent to be accepted
    Sharing,     // in the call, the desktop asked for the screen first
    Aborted,     // the hand-over aborted and the local call reset
  };
  const std::string good = saved(kLounge);
  std::string unknown_keys = good;
  // Inserting at index 1 puts the extra member right after the opening brace, so the object stays
  // valid JSON with one key the record does not know.
  unknown_keys.insert(1, R"("note":{"x":[1,2]},)");
  std::string repeated = good;
  // This adds a second `channel_id` member ahead of the original one. The row below expects this
  // to be refused, while the unknown key above is accepted.
  repeated.insert(1, R"("channel_id":"c_lounge",)");
  const ChatCallContinuation shared = with(kLounge, [](auto& c) { c.media.screen_share = true; });
  struct Row {
    std::string name;
    std::uint32_t format;
    std::string bytes;
    Outcome outcome;
    std::optional<ChatCallContinuation> intent = std::nullopt;  // the record's own call if none
    bool capture_pending = false;
    bool audio_only = false;
    bool muted = false;
  };
  const std::vector<Row> rows = {
      {"the saved form", 1, good, Outcome::Accepted},
      {"format number 0", 0, good, Outcome::Refused},
      {"format number 2", 2, good, Outcome::Refused},
      {"not JSON", 1, "{\"workspace_id\":\"ws_home\"", Outcome::Refused, kLounge},
      {"a JSON list of the wrong length", 1, R"(["ws_home","c_lounge"])", Outcome::Refused,
       kLounge},
      {"a 257-byte channel id", 1,
       saved(with(kLounge, [](auto& c) { c.channel_id = std::string(257, 'c'); })),
       Outcome::Refused, kLounge},
      {"a blank in the workspace id", 1,
       saved(with(kLounge, [](auto& c) { c.workspace_id = "ws home"; })), Outcome::Refused,
       kLounge},
      {"unknown keys are skipped", 1, unknown_keys, Outcome::Accepted, kLounge},
      {"a repeated key", 1, repeated, Outcome::Refused, kLounge},
      {"a text channel", 1, saved(with(kLounge, [](auto& c) { c.channel_id = "c_general"; })),
       Outcome::Refused},
      {"a voice channel of another workspace", 1,
       saved(with(kLounge, [](auto& c) { c.channel_id = "c_elsewhere"; })), Outcome::Refused},
      {"a pending intent that differs only in camera_muted", 1, good, Outcome::NotApplied,
       with(kLounge, [](auto& c) { c.controls.camera_muted = true; })},
      {"the camera off: audio only whatever camera_muted says", 1,
       saved(with(kLounge, [](auto& c) { c.media.camera = false; })), Outcome::Accepted,
       std::nullopt, false, true},
      {"the camera on but muted, the microphone muted", 1,
       saved(with(kLounge,
                  [](auto& c) { c.controls.camera_muted = c.controls.microphone_muted = true; })),
       Outcome::Accepted, std::nullopt, false, true, true},
      {"a shared screen is asked of the desktop again", 1, saved(shared), Outcome::Sharing},
      {"a shared screen, paused: not asked for", 1,
       saved(with(shared, [](auto& c) { c.controls.screen_share_paused = true; })),
       Outcome::Accepted},
      {"a shared screen while a capture request is pending", 1, saved(shared), Outcome::Aborted,
       std::nullopt, true},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CallWindow w;
    // Adds a voice conversation that belongs to `ws_other`, so the "another workspace" row points
    // at a channel that exists but is outside `ws_home`.
    doc::put_channel(w.doc, "c_elsewhere", "ws_other", "", "Elsewhere", "", doc::ChannelKind::Voice,
                     0);
    auto desktop = std::make_shared<media::testing::DesktopScript>();
    // Screen-capture requests go to the scripted desktop. It records each request in `asked` and
    // grants one only after the test pushes an answer.
    w.app->screen_share.request_capture = media::testing::scripted_desktop(desktop);
    if (row.capture_pending) {
      // Opens a screen-share request before the restore, with no intent attached, so the
      // shared-screen row finds a capture already pending.
      ASSERT_TRUE(media::request_screen_share(w.app->screen_share, w.app->permissions, {}));
    }
    sync(*w.app, w.doc);

    const bool restored = w.app->as_call_continuation_mut()->restore_call_continuation(
        {row.format, row.bytes}, w.doc);
    // The restore itself returns false only for Refused rows. NotApplied and Aborted rows still
    // restore; they fail later, when the ready report applies the intent.
    EXPECT_EQ(restored, row.outcome != Outcome::Refused);
    const ChatCallContinuation intent =
        row.intent ? *row.intent : render_call::decode_call_continuation(row.bytes).value();
    // The pending intent comes first and the ready report second. The report is what makes the
    // next sync join the restored call to the intent.
    w.app->handle_intent_event(
        vesk_ui::IntentEvent{"vesk-chat", "intent-1", render_call::to_intent_call(intent)});
    w.app->handle_intent_event(
        vesk_ui::HandoffStatusEvent{"intent-1", vesk_ui::HandoffStatus::Ready});

    // Applying a handed-over call dispatches nothing: its participant record is the other
    // copy's.
    EXPECT_TRUE(w.changes_of([&] { sync(*w.app, w.doc); }).empty());
    EXPECT_FALSE(w.app->handoff.continuation_ready) << "taken once";

    // A call runs afterwards only for Accepted and Sharing. An Aborted hand-over resets the local
    // call, and Refused or NotApplied rows never start one.
    const bool in_call = row.outcome == Outcome::Accepted || row.outcome == Outcome::Sharing;
    EXPECT_EQ(w.app->call.in_call, in_call);
    std::vector<AppRequestPayload> requests;
    for (const vesk_ui::ToolkitRequest& r : w.app->take_intent_requests())
      requests.push_back(r.payload);
    switch (row.outcome) {
      case Outcome::Refused:
      case Outcome::NotApplied:
        EXPECT_TRUE(requests.empty());
        // No hand-over id is recorded when the intent was not taken up.
        EXPECT_FALSE(w.app->handoff.handoff_id);
        break;
      case Outcome::Accepted:
        EXPECT_EQ(w.app->call.channel_id, "c_lounge");
        EXPECT_EQ(w.app->call.audio_only, row.audio_only);
        EXPECT_EQ(w.app->call.muted, row.muted);
        EXPECT_FALSE(w.app->call.sharing);
        // An accepted intent's id becomes the hand-over id, and exactly one accept request for it
        // is queued.
        EXPECT_EQ(w.app->handoff.handoff_id, "intent-1");
        EXPECT_EQ(requests,
                  std::vector<AppRequestPayload>{vesk_ui::ContinuationAccept{"intent-1"}});
        EXPECT_TRUE(desktop->asked.empty());
        break;
      case Outcome::Sharing:
        // The intent is answered once the desktop grants the screen; meanwhile the call is not
        // offered on.
        EXPECT_TRUE(requests.empty());
        // The desktop was asked exactly once, and the pending screen request carries the intent's
        // id, which ties the later accept to it.
        EXPECT_EQ(desktop->asked.size(), 1u);
        ASSERT_TRUE(w.app->screen_share.screen_request);
        EXPECT_EQ(w.app->screen_share.screen_request->intent_id, "intent-1");
        // Pushing an answer lets the scripted desktop grant the request on the next sync. Only
        // after that is the call sharing and the accept queued.
        desktop->answers.push_back(std::uint32_t{42});
        sync(*w.app, w.doc);
        EXPECT_TRUE(w.app->call.sharing);
        requests.clear();
        for (const vesk_ui::ToolkitRequest& r : w.app->take_intent_requests())
          requests.push_back(r.payload);
        EXPECT_EQ(requests,
                  std::vector<AppRequestPayload>{vesk_ui::ContinuationAccept{"intent-1"}});
        break;
      case Outcome::Aborted:
        // The intent is aborted rather than accepted, and its pending state and hand-over id are
        // cleared.
        EXPECT_EQ(requests, std::vector<AppRequestPayload>{vesk_ui::ContinuationAbort{"intent-1"}});
        EXPECT_FALSE(w.app->handoff.pending_intent);
        EXPECT_FALSE(w.app->handoff.handoff_id);
        ASSERT_TRUE(w.app->screen_share.screen_request) << "the earlier request stays";
        // The earlier capture request keeps no intent id, so a later grant of it answers no
        // intent.
        EXPECT_EQ(w.app->screen_share.screen_request->intent_id, std::nullopt);
        break;
    }
  }
}

TEST(CallContinuationWindow, AReadyReportWithoutAPendingIntentOrRestoredCallAppliesNothing) {
  CallWindow w;
  // A ready report with no pending intent sets nothing: `continuation_ready` stays false after the
  // sync.
  w.app->handle_intent_event(vesk_ui::HandoffStatusEvent{"i", vesk_ui::HandoffStatus::Ready});
  sync(*w.app, w.doc);
  EXPECT_FALSE(w.app->call.in_call);
  EXPECT_FALSE(w.app->handoff.continuation_ready);

  w.app->handle_intent_event(
      vesk_ui::IntentEvent{"vesk-chat", "i", render_call::to_intent_call(kLounge)});
  // The intent and ready report arrive with no call restored, so the sync has nothing to apply.
  w.app->handle_intent_event(vesk_ui::HandoffStatusEvent{"i", vesk_ui::HandoffStatus::Ready});
  sync(*w.app, w.doc);
  EXPECT_FALSE(w.app->call.in_call) << "nothing restored";
  // The flag was used up: a restore after it needs another ready report.
  ASSERT_TRUE(
      w.app->restore_call_continuation(render_call::call_continuation_record(kLounge), w.doc));
  sync(*w.app, w.doc);
  EXPECT_FALSE(w.app->call.in_call);
  w.app->handle_intent_event(vesk_ui::HandoffStatusEvent{"i", vesk_ui::HandoffStatus::Ready});
  sync(*w.app, w.doc);
  EXPECT_TRUE(w.app->call.in_call);
}

}  // namespace
}  // namespace chat::app
