/*
 * Tests for the per-frame media loop of a call. Each test builds a CallRig in which u_b is
 * registered for voice channel v1 and the local side joins it. `pump()` runs `run_call_media` once
 * at a given clock time. Tests feed frames into the simulated backend's incoming queue, or call
 * `send_media_frame` directly. They then inspect the rig's CallMedia fields, what the backend sent
 * and published, and the self view. Tests that need timing pass explicit times to `pump`, so retry
 * waits are checked without sleeping.
 */
#include "media/media_pump.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "audio/gst_runtime.hpp"
#include "call_test_support.hpp"

namespace chat::media {
namespace {

using namespace std::chrono_literals;
using testing::CallRig;
using Clock = vesk_callstream::Clock;

// The constructor registers u_b with ticket "ticket-b" in v1 and joins that channel, so every test
// starts inside a call with one remote participant.
class MediaPump : public ::testing::Test {
 protected:
  // Every test here needs GStreamer, so the suite requires that initialisation succeeds with
  // chimes enabled.
  static void SetUpTestSuite() { ASSERT_TRUE(audio::init_gstreamer().chimes_enabled); }

  MediaPump() {
    rig.add_participant("v1", "u_b", "ticket-b");
    auto ctx = rig.context();
    join_voice_channel(rig.call, ctx, "v1");
  }

  // The default argument is evaluated at each call, so a plain `pump()` runs at the real time.
  // Tests that pass `t0 + step` move the media clock without sleeping.
  void pump(Clock::time_point now = Clock::now()) {
    // A context is taken for each frame, after any change a test has made to `rig.pipelines` or
    // `rig.permissions` between pumps.
    auto ctx = rig.context();
    run_call_media(rig.call, rig.media, ctx, now);
  }

  // Runs frames (bounded in time) until `done` holds.
  template <class Done>
  bool pump_until(Done done) {
    // The 10 s deadline bounds wall time, so a source that never delivers makes the caller's
    // ASSERT fail instead of hanging the run.
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      pump();
      if (done()) return true;
      // The sleep gives live test pipelines time to produce buffers between frames.
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Counts across everything the backend has sent since it was last cleared; the bool comparison
  // adds 0 or 1 per frame.
  std::size_t sent_of(MediaKind kind) const {
    std::size_t n = 0;
    for (const auto& frame : rig.backend->sent) n += frame.kind == kind;
    return n;
  }

  CallRig rig;
};

// Sender and payload are moved into the frame; the 3-byte default payload is enough for frames
// that only test ordering.
MediaFrame frame(std::string sender, MediaKind kind, std::uint64_t sequence, MediaTimestamp at,
                 std::vector<std::uint8_t> payload = {1, 2, 3}) {
  return {.sender = std::move(sender),
          .payload = std::move(payload),
          .timestamp = at,
          .sequence = sequence,
          .kind = kind};
}

// The counter is multiplied by the frame length in ms and split into seconds and nanoseconds. For
// example, 51 × 20 = 1020 ms gives {1, 20'000'000}, and 31 × 33 = 1023 ms gives {1, 23'000'000}.
TEST(MediaTime, IsTheCounterTimesTheFrameLengthSaturating) {
  EXPECT_EQ(media_time(0, 20), (MediaTimestamp{0, 0}));
  EXPECT_EQ(media_time(51, 20), (MediaTimestamp{1, 20'000'000}));
  EXPECT_EQ(media_time(31, 33), (MediaTimestamp{1, 23'000'000}));
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // kMax/2 × 33 overflows 64 bits, so the product saturates at kMax ms. That is kMax/1000 seconds
  // plus the remaining 615 ms.
  EXPECT_EQ(media_time(kMax / 2, 33), (MediaTimestamp{kMax / 1000, 615'000'000}));
}

TEST_F(MediaPump, FreshnessKeepsEachSendersKindsInOrderAndAcceptsARestart) {
  // An appsrc-to-fakesink playback opens without a sound device, and its packet clock advances 20
  // per played frame.
  rig.pipelines.playback = "appsrc name=src is-live=true format=time ! fakesink";
  struct Case {
    const char* what;
    MediaFrame frame;
    bool played;
  };
  const MediaTimestamp t{1, 0};
  // Order is kept per sender and kind: a frame plays only if its sequence exceeds the last one
  // seen. Sequence 0 restarts the stream only at timestamp zero; at 20 ms it is rejected.
  // Looped-back own frames and senders outside the call are never played.
  const std::vector<Case> cases{
      {"first frame of a sender", frame("u_b", MediaKind::Microphone, 9, t), true},
      {"older than the last one", frame("u_b", MediaKind::Microphone, 5, t), false},
      {"the same again", frame("u_b", MediaKind::Microphone, 9, t), false},
      {"newer", frame("u_b", MediaKind::Microphone, 1000, t), true},
      {"sequence 0 at a later time", frame("u_b", MediaKind::Microphone, 0, {0, 20'000'000}),
       false},
      {"sequence 0 at time 0: a new stream", frame("u_b", MediaKind::Microphone, 0, {}), true},
      {"and on from there", frame("u_b", MediaKind::Microphone, 1, t), true},
      {"the local user's own, looped back", frame("u_me", MediaKind::Microphone, 5000, t), false},
      {"someone not in the call", frame("u_stranger", MediaKind::Microphone, 5000, t), false},
  };
  // Four cases play in total (first, newer, restart and the next one), so the packet clock ends at
  // 4 × 20 = 80.
  std::uint64_t played = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig.backend->incoming.push_back(c.frame);
    pump();
    ASSERT_TRUE(rig.media.playback);
    played += c.played;
    EXPECT_EQ(rig.media.playback->packet_clock(), played * 20);
  }
  // Rejected senders leave no freshness entry, so neither the local user nor a stranger occupies
  // the map.
  EXPECT_FALSE(rig.media.frame_freshness.contains("u_stranger"));
  EXPECT_FALSE(rig.media.frame_freshness.contains("u_me"));

  // Another kind of the same sender has its own order.
  rig.backend->incoming.push_back(frame("u_b", MediaKind::Camera, 5, t));
  pump();
  // The camera frame has its own slot, [1], which holds 5. The microphone slot [0] keeps 1 from
  // the restarted stream, so kinds do not block each other.
  EXPECT_EQ(rig.media.frame_freshness.at("u_b")[1], 5u);
  EXPECT_EQ(rig.media.frame_freshness.at("u_b")[0], 1u);
}

TEST_F(MediaPump, DeafenedFramesAreNotPlayedButStillCountAsSeen) {
  rig.pipelines.playback = "appsrc name=src is-live=true format=time ! fakesink";
  rig.backend->incoming.push_back(frame("u_b", MediaKind::Microphone, 3, {1, 0}));
  pump();
  ASSERT_TRUE(rig.media.playback);
  auto ctx = rig.context();
  // When deafened, sequence 7 is not played (the clock stays at 20) but is still recorded. After
  // undeafening, anything at or below 7 is rejected.
  toggle_deafen(rig.call, ctx);
  rig.backend->incoming.push_back(frame("u_b", MediaKind::Microphone, 7, {1, 0}));
  pump();
  ASSERT_TRUE(rig.media.playback) << "the playback stays";
  EXPECT_EQ(rig.media.playback->packet_clock(), 20u);
  EXPECT_EQ(rig.media.frame_freshness.at("u_b")[0], 7u);
}

TEST_F(MediaPump, AnOversizedPayloadStopsOnlyItsSource) {
  struct Case {
    MediaKind kind;
    const char* status;
  };
  // Each status text includes the payload size, one byte over the 2097152 limit, and names the
  // stopped source.
  for (const Case& c : {Case{MediaKind::Microphone,
                             "Microphone stopped: encoded frame (2097153 bytes) exceeds Chat's "
                             "2097152 byte media limit"},
                        Case{MediaKind::Camera,
                             "Camera stopped: encoded frame (2097153 bytes) exceeds Chat's "
                             "2097152 byte media limit"},
                        Case{MediaKind::ScreenSharing,
                             "Screen sharing stopped: encoded frame (2097153 bytes) exceeds "
                             "Chat's 2097152 byte media limit"}}) {
    SCOPED_TRACE(c.status);
    CallMedia& m = rig.media;
    // Every source and sender is opened and every kind is published, so each case can show that
    // only the oversized kind is torn down.
    m.mic_capture = audio::open_microphone_capture(rig.pipelines);
    m.camera_capture = audio::open_camera_capture(rig.pipelines, 64, 48);
    m.camera_encoder = vesk_callstream::H264Encoder::create(64, 48, 30);
    m.screen_capture =
        audio::open_screen_capture(m.screen_capture_thread, rig.pipelines, 1, 64, 48);
    m.screen_sender = vesk_callstream::VideoStreamSender::create(64, 48, 30);
    // Cleared beforehand so the test sees the flag set only when screen sharing is the kind
    // stopped.
    m.share_state_dirty = false;
    // Starting the counter at 12 shows that the rejected send does not consume a number.
    m.media_sequence = 12;
    rig.call.sharing = true;
    for (auto kind : {MediaKind::Microphone, MediaKind::Camera, MediaKind::ScreenSharing}) {
      rig.backend->publish_kind(kind);
    }
    // Cleared so the check that nothing was sent covers only this send.
    rig.backend->sent.clear();

    EXPECT_FALSE(send_media_frame(rig.call, m, *rig.backend, "u_me", c.kind, {},
                                  std::vector<std::uint8_t>(kMaxMediaPayload + 1)));
    EXPECT_EQ(m.media_status, c.status);
    EXPECT_TRUE(rig.backend->sent.empty());
    EXPECT_EQ(m.media_sequence, 12u) << "no number used";
    for (auto kind : {MediaKind::Microphone, MediaKind::Camera, MediaKind::ScreenSharing}) {
      EXPECT_EQ(rig.backend->is_published(kind), kind != c.kind);
    }
    EXPECT_EQ(m.mic_capture.has_value(), c.kind != MediaKind::Microphone);
    EXPECT_EQ(m.camera_capture.has_value(), c.kind != MediaKind::Camera);
    EXPECT_EQ(m.camera_encoder.has_value(), c.kind != MediaKind::Camera);
    const bool screen = c.kind == MediaKind::ScreenSharing;
    EXPECT_EQ(m.screen_capture.has_value(), !screen);
    EXPECT_EQ(m.screen_sender.has_value(), !screen);
    // Stopping the screen source also ends sharing in the call and marks the share state dirty, so
    // the change is published.
    EXPECT_EQ(rig.call.sharing, !screen);
    EXPECT_EQ(m.share_state_dirty, screen);
  }
}

// A camera stopped for size is not put on a retry wait; the next frame reopens both capture and
// encoder.
TEST_F(MediaPump, ACameraStoppedForSizeOpensAgainOnTheNextFrame) {
  EXPECT_FALSE(send_media_frame(rig.call, rig.media, *rig.backend, "u_me", MediaKind::Camera, {},
                                std::vector<std::uint8_t>(kMaxMediaPayload + 1)));
  ASSERT_FALSE(rig.media.camera_capture);
  pump();
  EXPECT_TRUE(rig.media.camera_capture);
  EXPECT_TRUE(rig.media.camera_encoder);
}

// With the counter at its maximum, every send fails without sending. Every kind is unpublished,
// sharing ends and the counter stays at max.
TEST_F(MediaPump, AUsedUpCounterStopsEveryKindUntilTheNextCall) {
  rig.media.media_sequence = std::numeric_limits<std::uint64_t>::max();
  rig.call.sharing = true;
  rig.backend->publish_kind(MediaKind::Camera);
  rig.backend->sent.clear();
  for (auto kind : {MediaKind::Microphone, MediaKind::Camera}) {
    EXPECT_FALSE(send_media_frame(rig.call, rig.media, *rig.backend, "u_me", kind, {}, {1}));
  }
  EXPECT_EQ(rig.media.media_status,
            "Media stopped: stream sequence limit reached. Leave and rejoin to restart it.");
  EXPECT_TRUE(rig.backend->published().empty());
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_TRUE(rig.media.share_state_dirty);
  EXPECT_TRUE(rig.backend->sent.empty());
  EXPECT_EQ(rig.media.media_sequence, std::numeric_limits<std::uint64_t>::max());

  auto ctx = rig.context();
  leave_call(rig.call, ctx);
  // The counter returns to 0 on the frame after leaving, so a rejoin's first frame is sequence 0.
  pump();
  EXPECT_EQ(rig.media.media_sequence, 0u);
  join_voice_channel(rig.call, ctx, "v1");
  EXPECT_TRUE(
      send_media_frame(rig.call, rig.media, *rig.backend, "u_me", MediaKind::Microphone, {}, {1}));
  ASSERT_EQ(rig.backend->sent.size(), 1u);
  EXPECT_EQ(rig.backend->sent[0].sequence, 0u);
}

// Microphone, camera and screen frames all draw from one counter, so sequences rise across kinds.
// The timestamp is media_time(sequence, 20) for the microphone and 33 otherwise; for example,
// microphone sequence 51 is at 1.02 s.
TEST_F(MediaPump, MicrophonePacketsAreNumberedAndTimedByTheSharedCounter) {
  ASSERT_TRUE(pump_until([&] { return sent_of(MediaKind::Microphone) >= 3; }));
  std::uint64_t last = 0;
  bool first = true;
  for (const auto& f : rig.backend->sent) {
    if (!first) {
      EXPECT_GT(f.sequence, last);
    }
    first = false;
    last = f.sequence;
    const auto ms = f.kind == MediaKind::Microphone ? 20 : 33;
    EXPECT_EQ(f.timestamp, media_time(f.sequence, ms));
    EXPECT_EQ(f.sender, "u_me");
    EXPECT_FALSE(f.payload.empty());
  }
  EXPECT_EQ(rig.backend->sent.front().sequence, 0u);
}

TEST_F(MediaPump, MutingDropsTheMicrophoneAtOnceAndUnmutingReopensIt) {
  pump();
  ASSERT_TRUE(rig.media.mic_capture);
  auto ctx = rig.context();
  // The mute takes effect on the next frame without waiting for capture to drain.
  toggle_mute(rig.call, ctx);
  pump();
  EXPECT_FALSE(rig.media.mic_capture);
  toggle_mute(rig.call, ctx);
  pump();
  EXPECT_TRUE(rig.media.mic_capture);
  // Lowering access to Comment closes both the microphone and the camera on the next frame.
  rig.permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
  pump();
  EXPECT_FALSE(rig.media.mic_capture) << "permission withdrawn";
  EXPECT_FALSE(rig.media.camera_capture);
}

TEST_F(MediaPump, TheCameraFeedsTheSelfViewAndStopsWithAudioOnly) {
  // The self view shows the 640-wide test camera. Own frames looped back by the simulated backend
  // create no decoder or remote picture.
  ASSERT_TRUE(pump_until([&] { return sent_of(MediaKind::Camera) >= 2; }));
  EXPECT_TRUE(rig.self_view.has_stream());
  EXPECT_EQ(rig.self_view.picture()->width(), 640);
  // The simulated backend loops our own frames back; they are not shown as a remote picture.
  EXPECT_TRUE(rig.media.camera_frames.empty());
  EXPECT_TRUE(rig.media.decoders.empty());

  auto ctx = rig.context();
  // Audio-only closes the camera and encoder and leaves the self view without a stream.
  toggle_audio_only(rig.call, ctx);
  pump();
  EXPECT_FALSE(rig.media.camera_capture);
  EXPECT_FALSE(rig.media.camera_encoder);
  EXPECT_FALSE(rig.self_view.has_stream()) << "camera off shows no video";
}

TEST_F(MediaPump, RemoteCameraAndScreenFramesBecomePictures) {
  auto camera = vesk_callstream::H264Encoder::create(320, 240, 30);
  auto screen = vesk_callstream::VideoStreamSender::create(1280, 960, 30);
  ASSERT_TRUE(camera && screen);
  // Builds an RGBA buffer of the exact size for w × h, filled with 200.
  const auto picture = [](int w, int h) {
    return std::vector<std::uint8_t>(vesk_callstream::rgba_size(w, h), 200);
  };
  auto unit = camera->encode(picture(320, 240));
  auto chunk = screen->offer(picture(1280, 960), Clock::now());
  ASSERT_TRUE(unit.ok());
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(chunk));
  rig.backend->incoming.push_back(
      frame("u_b", MediaKind::Camera, 1, {0, 33'000'000}, unit.value()));
  rig.backend->incoming.push_back(frame("u_b", MediaKind::ScreenSharing, 2, {0, 66'000'000},
                                        std::get<std::vector<std::uint8_t>>(chunk)));
  // The bytes {0, 0, 1, 9} form a unit that does not decode. It comes after a good one, so the
  // picture decoded earlier must stay.
  rig.backend->incoming.push_back(
      frame("u_b", MediaKind::Camera, 3, {0, 99'000'000}, {0, 0, 1, 9}));
  pump();
  ASSERT_TRUE(rig.media.camera_frames.contains("u_b")) << "a bad unit after a good one keeps it";
  EXPECT_EQ(rig.media.camera_frames.at("u_b")->width(), 320);
  ASSERT_TRUE(rig.media.screen_frames.contains("u_b"));
  EXPECT_EQ(rig.media.screen_frames.at("u_b")->width(), 1280);
  // One camera decoder and one screen receiver are kept for u_b.
  EXPECT_EQ(rig.media.decoders.size(), 1u);
  EXPECT_EQ(rig.media.receivers.size(), 1u);
}

TEST_F(MediaPump, TheScreenIsOfferedToItsSenderAndAnErrorStopsSharing) {
  CallMedia& m = rig.media;
  // Source 7 at 1280 × 960 matches the 1280 × 960 sender, so offers succeed and each sent payload
  // carries a chunk header.
  m.screen_capture =
      audio::open_screen_capture(m.screen_capture_thread, rig.pipelines, 7, 1280, 960);
  m.screen_sender = vesk_callstream::VideoStreamSender::create(1280, 960, 30);
  rig.call.sharing = true;
  ASSERT_TRUE(pump_until([&] { return sent_of(MediaKind::ScreenSharing) >= 2; }));
  for (const auto& f : rig.backend->sent) {
    if (f.kind == MediaKind::ScreenSharing) {
      EXPECT_TRUE(vesk_callstream::parse_chunk_header(f.payload));
    }
  }

  // A sender for another size than the capture gives: the offer fails.
  m.screen_sender = vesk_callstream::VideoStreamSender::create(640, 480, 30);
  // Published again so the test can see that the failure unpublishes it.
  rig.backend->publish_kind(MediaKind::ScreenSharing);
  ASSERT_TRUE(pump_until([&] { return !m.screen_capture; }));
  EXPECT_EQ(m.media_status,
            "Screen sharing stopped: picture of 4915200 bytes, expected 640 x 480 RGBA (1228800 "
            "bytes)");
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_FALSE(m.screen_sender);
  EXPECT_TRUE(m.share_state_dirty);
  EXPECT_FALSE(rig.backend->is_published(MediaKind::ScreenSharing));
}

TEST_F(MediaPump, OutOfACallEverythingEndsAndTheCounterRestarts) {
  rig.pipelines.playback = "appsrc name=src is-live=true format=time ! fakesink";
  ASSERT_TRUE(pump_until([&] { return rig.self_view.has_stream(); }));
  CallMedia& m = rig.media;
  m.screen_capture = audio::open_screen_capture(m.screen_capture_thread, rig.pipelines, 7, 64, 48);
  m.screen_sender = vesk_callstream::VideoStreamSender::create(64, 48, 30);
  rig.backend->incoming.push_back(frame("u_b", MediaKind::Microphone, 4, {1, 0}));
  rig.backend->incoming.push_back(frame("u_b", MediaKind::Camera, 5, {1, 0}));
  pump();
  // A status set by hand shows that leaving clears any status, not only one the loop set.
  m.media_status = "Screen sharing stopped: x";
  ASSERT_TRUE(m.mic_capture && m.playback && m.camera_capture && m.camera_encoder);
  ASSERT_FALSE(m.frame_freshness.empty());
  ASSERT_GT(m.media_sequence, 0u);

  auto ctx = rig.context();
  leave_call(rig.call, ctx);
  // After leaving, one frame closes every source and sender, empties all per-sender maps, and
  // resets the counter and the self view.
  pump();
  EXPECT_FALSE(m.mic_capture || m.playback || m.camera_capture || m.camera_encoder ||
               m.screen_capture || m.screen_sender);
  EXPECT_TRUE(m.decoders.empty() && m.receivers.empty() && m.frame_freshness.empty() &&
              m.camera_frames.empty() && m.screen_frames.empty());
  EXPECT_EQ(m.media_sequence, 0u);
  EXPECT_FALSE(m.media_status);
  EXPECT_FALSE(rig.self_view.has_stream());
}

TEST_F(MediaPump, WithoutDevicesTheCallStillRunsAndSaysNothing) {
  // No device opens. No status is shown, since a missing device is not an error to report.
  rig.pipelines = testing::absent_pipelines();
  rig.backend->incoming.push_back(frame("u_b", MediaKind::Microphone, 1, {1, 0}));
  for (int i = 0; i < 3; ++i) pump();
  EXPECT_FALSE(rig.media.mic_capture || rig.media.camera_capture || rig.media.playback);
  EXPECT_FALSE(rig.media.media_status);
  EXPECT_TRUE(rig.backend->sent.empty());
  // Incoming frames are still ordered and peers are still connected using u_b's ticket.
  EXPECT_EQ(rig.media.frame_freshness.at("u_b")[0], 1u) << "frames are still received";
  EXPECT_EQ(rig.backend->connected.back(), "ticket-b") << "peers are still connected";
  auto ctx = rig.context();
  toggle_mute(rig.call, ctx);
  EXPECT_TRUE(rig.participant("v1", "u_me")->muted) << "the document still follows the call";
}

// A device that does not open is tried again after 1 s, then after waits that double up to 8 s;
// in between, frames do not pay for opening it. Each try that fails shows as the next wait.
TEST_F(MediaPump, AMissingDeviceIsTriedAgainAfterWaitsThatGrow) {
  rig.pipelines = testing::absent_pipelines();
  const Clock::time_point t0 = Clock::now();
  struct Step {
    Clock::duration at;
    Clock::duration next_try;  // after t0
  };
  // The waits double and are capped at 8 s. A try at 0 fails, so the next is at 1 s; 500 ms is
  // inside the wait. A try at 1 s fails, waiting 2 s (to 3 s). Then 4 s (to 7 s), then 8 s (to 15
  // s), and a capped 8 s again (to 23 s).
  for (const Step& step : {Step{0s, 1s}, Step{500ms, 1s}, Step{1s, 3s}, Step{2900ms, 3s},
                           Step{3s, 7s}, Step{7s, 15s}, Step{15s, 23s}}) {
    SCOPED_TRACE(std::chrono::duration<double>(step.at).count());
    // Two received packets in one frame still try the missing playback only once.
    for (std::uint64_t n : {1, 2}) {
      // Sequences come from the step time, at 2 per ms plus n, so they rise across steps and
      // differ within one. For example, at 500 ms they are 1001 and 1002.
      const auto seq = static_cast<std::uint64_t>(step.at / 1ms) * 2 + n;
      rig.backend->incoming.push_back(frame("u_b", MediaKind::Microphone, seq, {1, 0}));
    }
    pump(t0 + step.at);
    for (const DeviceRetry* retry :
         {&rig.media.mic_retry, &rig.media.camera_retry, &rig.media.playback_retry}) {
      EXPECT_EQ(retry->next_try(), t0 + step.next_try);
    }
  }

  // Devices that appear are found at the next try, not before.
  rig.pipelines = testing::test_pipelines();
  // The devices exist again, but 22 s falls before the try due at 23 s, so nothing opens until
  // then.
  pump(t0 + 22s);
  EXPECT_FALSE(rig.media.camera_capture);
  pump(t0 + 23s);
  EXPECT_TRUE(rig.media.camera_capture);
  EXPECT_TRUE(rig.media.mic_capture);
}

TEST_F(MediaPump, TurningAMissingDeviceOffAndOnTriesItAtOnce) {
  rig.pipelines.camera = testing::absent_pipelines().camera;
  const Clock::time_point t0 = Clock::now();
  pump(t0);
  ASSERT_TRUE(rig.media.camera_retry.next_try());
  rig.pipelines.camera = testing::test_pipelines().camera;
  auto ctx = rig.context();
  // Turning the camera off and on again, all at t0, drops its wait, so it opens at once.
  toggle_audio_only(rig.call, ctx);
  pump(t0);
  toggle_audio_only(rig.call, ctx);
  pump(t0);
  EXPECT_TRUE(rig.media.camera_capture);
}

// A microphone that opens and then stops with an error (a device that went away) is dropped and
// waits like one that did not open.
TEST_F(MediaPump, ADeviceThatStopsWithAnErrorIsDroppedAndWaits) {
  // The identity element raises an error after three buffers, so the microphone opens, sends a
  // little, and then stops with an error.
  rig.pipelines.microphone =
      "audiotestsrc is-live=true ! audio/x-raw,rate=48000,channels=1 ! opusenc ! "
      "identity error-after=3 ! appsink name=sink sync=false max-buffers=8 drop=true";
  Clock::time_point at = Clock::now();
  const auto deadline = at + 10s;
  // Each pass pumps at the real time and records it in `at`; the loop ends when the capture has
  // been dropped, or after 10 s.
  for (; at < deadline; std::this_thread::sleep_for(5ms)) {
    pump(at = Clock::now());
    if (!rig.media.mic_capture) break;
  }
  ASSERT_FALSE(rig.media.mic_capture);
  EXPECT_GT(sent_of(MediaKind::Microphone), 0u) << "what it gave before the error was sent";
  ASSERT_TRUE(rig.media.mic_retry.next_try());
  // The wait starts at the frame that dropped the capture, so the next try is at least 1 s later.
  // A frame at +100 ms does not reopen it.
  EXPECT_GE(*rig.media.mic_retry.next_try(), at + 1s);
  pump(at + 100ms);
  EXPECT_FALSE(rig.media.mic_capture);
}

}  // namespace
}  // namespace chat::media
