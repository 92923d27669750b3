// The window as the toolkit's intent handler: what it asks the toolkit to send when drained,
// and what each continuity event changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "call_window_support.hpp"
#include "media/call_handoff.hpp"

namespace chat::app {
namespace {

using testing::CallWindow;
using vesk_ui::AppRequestPayload;
using vesk_ui::ContinuationAccept;
using vesk_ui::ContinuationAnswer;
using vesk_ui::ContinuationOffer;
using vesk_ui::HandoffStatus;
using vesk_ui::HandoffStatusEvent;
using vesk_ui::IntentEvent;
using vesk_ui::IntentResponseEvent;
using vesk_ui::RealtimeCallContinuation;

// The call most tests use. Its two flag groups are compared whole in the equality checks below, so
// changing one flag in a copy is enough to make a different call.
const RealtimeCallContinuation kLounge{
    "ws_home", "c_lounge", {true, true, false, false}, {false, false, false, true}};

// Keeps only each request's payload, in queue order, so a test can compare what was asked for
// while ignoring request numbers and the source application.
std::vector<AppRequestPayload> payloads(const std::vector<vesk_ui::ToolkitRequest>& requests) {
  std::vector<AppRequestPayload> out;
  for (const vesk_ui::ToolkitRequest& r : requests) out.push_back(r.payload);
  return out;
}

// Taking the requests empties the window's queue, so every drain both reads and consumes; a second
// drain with nothing new in between returns an empty list.
std::vector<AppRequestPayload> drain(ChatApp& app) {
  return payloads(app.take_intent_requests());
}

// The offer is gated twice: a flag set once the call has been offered, and the presence of a
// hand-over id. Ended, Declined and Aborted reopen the gate; Claimed does not.
TEST(IntentHandler, TheRunningCallIsOfferedOnceUntilThePlatformReportsOnTheOffer) {
  CallWindow w;
  // Asked through the toolkit's interface, as the toolkit would ask; the handoff state is read
  // through the app directly.
  vesk_ui::IntentHandler& handler = *w.app->as_intent_handler();
  EXPECT_TRUE(handler.take_intent_requests().empty()) << "no call, no offer";

  // Joining the voice channel starts the call, and that queues the first offer.
  w.activate(hit::VoiceChannel{"c_lounge"});
  const std::vector<vesk_ui::ToolkitRequest> first = handler.take_intent_requests();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].kind, vesk_ui::RequestKind::App);
  EXPECT_EQ(first[0].source_application, "org.vesk.Chat");
  // The request counter starts at zero and is incremented before use, so the first request is 1
  // (see the last test).
  EXPECT_EQ(first[0].number, 1u);
  EXPECT_EQ(first[0].payload, AppRequestPayload(ContinuationOffer{"vesk-chat", kLounge}));
  EXPECT_TRUE(drain(*w.app).empty()) << "offered once";

  // Published: the offer's id is the hand-over's, and nothing is offered while it lasts.
  handler.handle_intent_event(HandoffStatusEvent{"h1", HandoffStatus::Published});
  // The hand-over id comes from the status event, not from the offer.
  EXPECT_EQ(w.app->handoff.handoff_id, "h1");
  EXPECT_TRUE(drain(*w.app).empty());
  // A matching HandoffEnded clears the id (see the "ended" row further down), which lets the call
  // be offered again.
  handler.handle_intent_event(vesk_ui::HandoffEnded{"h1"});
  EXPECT_EQ(drain(*w.app).size(), 1u) << "the hand-over ended: the call is offered again";

  // Declined and Aborted let the call be offered again; Claimed changes nothing.
  for (HandoffStatus status : {HandoffStatus::Declined, HandoffStatus::Aborted}) {
    handler.handle_intent_event(HandoffStatusEvent{"h1", status});
    EXPECT_EQ(drain(*w.app).size(), 1u) << static_cast<int>(status);
  }
  handler.handle_intent_event(HandoffStatusEvent{"h1", HandoffStatus::Claimed});
  EXPECT_TRUE(drain(*w.app).empty());
  EXPECT_FALSE(w.app->handoff.continuation_ready);
  // Ready sets continuation_ready even though "other" differs from the current id "h1".
  handler.handle_intent_event(HandoffStatusEvent{"other", HandoffStatus::Ready});
  EXPECT_TRUE(w.app->handoff.continuation_ready);

  // The camera off and the microphone muted are what the offer carries.
  w.app->handoff.handoff_id.reset();
  w.app->handoff.offered = false;
  w.activate(hit::CallAudioOnly{});
  w.activate(hit::CallMute{});
  const std::vector<vesk_ui::ToolkitRequest> later = handler.take_intent_requests();
  ASSERT_EQ(later.size(), 1u);
  // Requests 1 to 4 were the first offer and the offers after Ended, Declined and Aborted. The
  // numbering is per window and is never reset.
  EXPECT_EQ(later[0].number, 5u);
  // The offer is built from the call as it is at drain time, so both changes made before this
  // drain appear in it, compared with kLounge.
  EXPECT_EQ(later[0].payload,
            AppRequestPayload(ContinuationOffer{
                "vesk-chat",
                {"ws_home", "c_lounge", {true, false, false, false}, {true, true, false, true}}}));
}

// An intent is kept only when it names the short identifier "vesk-chat" and carries a call whose
// audio is not shared, whose microphone is on and whose ids hold no blank.
TEST(IntentHandler, AnIntentIsTakenUpOnlyForThisProgramAndACallItCanCarry) {
  CallWindow w;
  RealtimeCallContinuation shared_audio = kLounge;
  shared_audio.media.share_audio = true;
  RealtimeCallContinuation no_microphone = kLounge;
  no_microphone.media.microphone = false;
  RealtimeCallContinuation bad_id = kLounge;
  bad_id.channel_id = "c lounge";
  struct Row {
    std::string name;
    IntentEvent event;
    bool taken;
  };
  const std::vector<Row> rows = {
      {"for this program", {"vesk-chat", "i1", kLounge}, true},
      {"for another program", {"other-app", "i1", kLounge}, false},
      {"by the long identifier", {"org.vesk.Chat", "i1", kLounge}, false},
      {"without a call", {"vesk-chat", "i1", std::nullopt}, false},
      {"with shared audio", {"vesk-chat", "i1", shared_audio}, false},
      {"without the microphone", {"vesk-chat", "i1", no_microphone}, false},
      {"with a blank in an id", {"vesk-chat", "i1", bad_id}, false},
  };
  for (const Row& row : rows) {
    // Cleared before each row so that a rejected row cannot pass by showing the previous row's
    // kept intent.
    w.app->handoff.pending_intent.reset();
    w.app->handle_intent_event(row.event);
    EXPECT_EQ(w.app->handoff.pending_intent.has_value(), row.taken) << row.name;
  }
  // A later intent replaces the pending one.
  w.app->handle_intent_event(IntentEvent{"vesk-chat", "i2", kLounge});
  ASSERT_TRUE(w.app->handoff.pending_intent);
  EXPECT_EQ(w.app->handoff.pending_intent->intent_id, "i2");
}

// A response is answered only when its intent id matches the pending intent and it names at least
// one handler, and only while no identical call has been restored.
TEST(IntentHandler, ThePendingIntentIsAnsweredOnlyWhileItsCallDiffersFromTheRestoredOne) {
  CallWindow w;
  const ContinuationAnswer answer{"i1", kLounge};
  // Nothing is pending yet, so the response is dropped.
  w.app->handle_intent_event(IntentResponseEvent{"i1", {"org.vesk.Chat"}});
  EXPECT_TRUE(drain(*w.app).empty()) << "no pending intent";

  w.app->handle_intent_event(IntentEvent{"vesk-chat", "i1", kLounge});
  w.app->handle_intent_event(IntentResponseEvent{"i2", {"org.vesk.Chat"}});
  // Neither the wrong id nor the empty handler list discards the pending intent, as the answer
  // below shows.
  w.app->handle_intent_event(IntentResponseEvent{"i1", {}});
  EXPECT_TRUE(drain(*w.app).empty()) << "another intent, or nobody to handle it";
  w.app->handle_intent_event(IntentResponseEvent{"i1", {"org.vesk.Chat"}});
  // The intent stays pending after being answered, so the later responses can be answered again.
  EXPECT_EQ(drain(*w.app), std::vector<AppRequestPayload>{answer}) << "none restored yet";

  // This differs from kLounge only in a control flag, so the comparison covers controls as well as
  // ids.
  RealtimeCallContinuation muted = kLounge;
  muted.controls.microphone_muted = true;
  // The call is restored from a continuation record built from the intent's call, the same path a
  // real restore takes.
  ASSERT_TRUE(w.app->restore_call_continuation(
      render_call::call_continuation_record(render_call::from_intent_call(muted)), w.doc));
  w.app->handle_intent_event(IntentResponseEvent{"i1", {"org.vesk.Chat"}});
  EXPECT_EQ(drain(*w.app), std::vector<AppRequestPayload>{answer}) << "a different call restored";

  ASSERT_TRUE(w.app->restore_call_continuation(
      render_call::call_continuation_record(render_call::from_intent_call(kLounge)), w.doc));
  w.app->handle_intent_event(IntentResponseEvent{"i1", {"org.vesk.Chat"}});
  EXPECT_TRUE(drain(*w.app).empty()) << "this very call is restored already";
}

// With an intent pending, a drain sends ContinuationAccept only when the window's call runs in the
// intent's channel.
TEST(IntentHandler, TheIntentIsAcceptedOnceItsCallRunsHere) {
  CallWindow w;
  w.app->handle_intent_event(IntentEvent{"vesk-chat", "i1", kLounge});
  struct Row {
    std::string name;
    std::optional<std::string> call_channel;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {"out of a call", std::nullopt, false},
      {"in another call", "c_general", false},
      {"in the intent's call", "c_lounge", true},
  };
  for (const Row& row : rows) {
    // The rows share one window and run in order: the first sets no channel, the second moves the
    // call to c_general, the third to c_lounge.
    if (row.call_channel) media::set_call_channel(w.app->call, *row.call_channel);
    w.app->handoff.handoff_id = "i1";  // as applying the call sets it: no offer meanwhile
    // publish asks the drain to settle the intent; the drain clears it whether or not it accepts.
    w.app->handoff.publish = true;
    std::vector<AppRequestPayload> got = drain(*w.app);
    std::vector<AppRequestPayload> want;
    if (row.accepted) want.push_back(ContinuationAccept{"i1"});
    EXPECT_EQ(got, want) << row.name;
    EXPECT_FALSE(w.app->handoff.publish) << row.name << ": answered once, either way";
    EXPECT_TRUE(drain(*w.app).empty()) << row.name;
  }
}

// Only events whose id equals handoff_id act. TakenOver records a pending leave for that id,
// Completed drops the pending intent, and Ended clears the id.
TEST(IntentHandler, TheThreeStepsOfAHandOverActOnlyForTheCurrentHandoff) {
  struct Row {
    std::string name;
    vesk_ui::ContinuityEvent event;
    bool leave, pending_kept, id_kept;
  };
  const std::vector<Row> rows = {
      {"taken over", vesk_ui::HandoffTakenOver{"h1"}, true, true, true},
      {"completed", vesk_ui::HandoffCompleted{"h1"}, false, false, true},
      {"ended", vesk_ui::HandoffEnded{"h1"}, false, true, false},
      {"taken over, another handoff", vesk_ui::HandoffTakenOver{"h2"}, false, true, true},
      {"completed, another handoff", vesk_ui::HandoffCompleted{"h2"}, false, true, true},
      {"ended, another handoff", vesk_ui::HandoffEnded{"h2"}, false, true, true},
  };
  for (const Row& row : rows) {
    // A new window per row, so no row sees an earlier row's leave, intent or id.
    CallWindow w;
    w.app->handoff.handoff_id = "h1";
    w.app->handle_intent_event(IntentEvent{"vesk-chat", "i1", kLounge});
    w.app->handle_intent_event(row.event);
    EXPECT_EQ(w.app->handoff.pending_leave.has_value(), row.leave) << row.name;
    if (row.leave) {
      EXPECT_EQ(w.app->handoff.pending_leave, "h1") << row.name;
    }
    EXPECT_EQ(w.app->handoff.pending_intent.has_value(), row.pending_kept) << row.name;
    EXPECT_EQ(w.app->handoff.handoff_id.has_value(), row.id_kept) << row.name;
  }

  // Without a handoff of its own no id matches.
  CallWindow w;
  // With handoff_id unset, even this TakenOver matches nothing and leaves no pending leave.
  w.app->handle_intent_event(vesk_ui::HandoffTakenOver{""});
  EXPECT_FALSE(w.app->handoff.pending_leave);
}

// make_app_request increments the counter before stamping it, and stops at the largest value
// instead of wrapping to zero.
TEST(IntentHandler, RequestNumbersCountUpAndStopAtTheLargest) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t counter = 0;
  EXPECT_EQ(media::make_app_request(counter, vesk_ui::ContinuationAbort{"i"}).number, 1u);
  EXPECT_EQ(media::make_app_request(counter, vesk_ui::ContinuationAbort{"i"}).number, 2u);
  // From kMax - 1 the first call reaches kMax; the next two stay at kMax for both the request and
  // the counter.
  counter = kMax - 1;
  for (int i = 0; i < 3; ++i) {
    vesk_ui::ToolkitRequest r = media::make_app_request(counter, vesk_ui::ContinuationAbort{"i"});
    EXPECT_EQ(r.number, kMax) << i;
    EXPECT_EQ(counter, kMax) << i;
    EXPECT_EQ(r.source_application, "org.vesk.Chat");
  }
}

}  // namespace
}  // namespace chat::app
