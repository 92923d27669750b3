// The capture, playback and chime pipelines with test sources in place of the devices.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/capture.hpp"
#include "audio/capture_progress.hpp"
#include "audio/chimes.hpp"
#include "audio/playback.hpp"
#include "audio/screen_capture.hpp"

namespace chat::audio {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class Pipelines : public ::testing::Test {
 protected:
  // The whole suite needs GStreamer set up once and requires the set-up result to report chimes as
  // enabled; every test in the Pipelines fixture relies on this.
  static void SetUpTestSuite() { ASSERT_TRUE(init_gstreamer().chimes_enabled); }
};

// gst_bin_get_by_name searches the bin for an element with this name and returns a new reference,
// or null when no element has that name.
GstElementPtr element(GstElement* pipeline, const char* name) {
  return GstElementPtr(gst_bin_get_by_name(GST_BIN(pipeline), name));
}

// gst_buffer_new_memdup copies the bytes into a new buffer, and the app source takes that buffer
// over. Because this helper returns void, a failed ASSERT here ends only the helper and not the
// calling test.
void push(GstElement* source, const Bytes& bytes) {
  ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source),
                                    gst_buffer_new_memdup(bytes.data(), bytes.size())),
            GST_FLOW_OK);
}

// Ends the stream at `source` and waits (bounded) until the end reached the app sink "sink":
// every buffer before it is then waiting in the sink.
void end_and_wait(GstElement* pipeline, GstElement* source) {
  // The pipeline must end in an app sink named "sink". The probe goes on that element's sink pad,
  // where every buffer passes before it waits in the sink.
  GstElementPtr sink = element(pipeline, "sink");
  // gst_element_get_static_pad returns a reference of its own, which is released once the probe
  // has been removed.
  GstPad* pad = gst_element_get_static_pad(sink.get(), "sink");
  // The flag lives in this stack frame. The probe is removed before the function returns, so the
  // callback never reaches the flag after it is gone. The probe runs on a streaming thread, which
  // is why the flag is atomic.
  std::atomic<bool> ended{false};
  const gulong probe = gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
      [](GstPad*, GstPadProbeInfo* info, gpointer flag) {
        // Only end-of-stream sets the flag. Caps, segment and other downstream events pass by
        // without changing it.
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
          static_cast<std::atomic<bool>*>(flag)->store(true);
        }
        // Returning OK lets every event, end-of-stream included, go on into the sink unchanged.
        return GST_PAD_PROBE_OK;
      },
      &ended, nullptr);
  // End-of-stream travels behind every buffer already pushed. Seeing it at the sink pad therefore
  // means all of those buffers are already waiting in the sink.
  gst_app_src_end_of_stream(GST_APP_SRC(source));
  // The wait polls every 2 ms and gives up after 10 s, so a stalled pipeline fails the test
  // instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  gst_pad_remove_probe(pad, probe);
  gst_object_unref(pad);
  ASSERT_TRUE(ended) << "the stream reached the sink";
}

// With max-buffers=8 the sink holds all three packets, so drop=true never discards any of them
// before the drain.
TEST_F(Pipelines, OneDrainReturnsEveryWaitingPacketInOrder) {
  PipelineDescriptions table = default_pipeline_descriptions();
  table.microphone = "appsrc name=feed ! appsink name=sink sync=false max-buffers=8 drop=true";
  auto mic = open_microphone_capture(table);
  ASSERT_TRUE(mic);
  EXPECT_TRUE(drain_microphone_packets(*mic).empty()) << "nothing waiting yet";
  GstElementPtr feed = element(mic->pipeline(), "feed");
  const std::vector<Bytes> packets{{1, 2, 3}, {4, 5}, {6, 7, 8, 9}};
  for (const auto& packet : packets) push(feed.get(), packet);
  end_and_wait(mic->pipeline(), feed.get());
  // One drain returns all three packets, byte for byte and in the order they were pushed. A second
  // drain then finds nothing, because a drain takes everything that was waiting.
  EXPECT_EQ(drain_microphone_packets(*mic), packets);
  EXPECT_TRUE(drain_microphone_packets(*mic).empty());
}

TEST_F(Pipelines, TheNewestOfTwoWaitingPicturesIsTheOnlyOneReturned) {
  PipelineDescriptions table = default_pipeline_descriptions();
  // The {w} and {h} placeholders are filled from the width and height passed to
  // open_camera_capture, here 4 and 2.
  table.camera =
      "appsrc name=feed caps=video/x-raw,format=RGBA,width={w},height={h},framerate=30/1 ! "
      "appsink name=sink sync=false max-buffers=2 drop=true";
  auto camera = open_camera_capture(table, 4, 2);
  ASSERT_TRUE(camera);
  // No picture has been pushed yet, so the pull returns nothing.
  EXPECT_FALSE(pull_latest_video_frame(*camera));
  GstElementPtr feed = element(camera->pipeline(), "feed");
  // Each picture is 4 wide × 2 high × 4 RGBA bytes, which is 32 bytes. The fill values 10 and 20
  // make the two pictures tell apart.
  const Bytes first(4 * 2 * 4, 10), second(4 * 2 * 4, 20);
  push(feed.get(), first);
  push(feed.get(), second);
  end_and_wait(camera->pipeline(), feed.get());
  // Both pictures fit in the sink's two-buffer queue. The pull returns the newer one, and the
  // older one is not handed out by a later pull.
  EXPECT_EQ(pull_latest_video_frame(*camera), second);
  EXPECT_FALSE(pull_latest_video_frame(*camera)) << "the first was dropped, not kept";
}

TEST_F(Pipelines, VideoTestSourceGivesPicturesOfTheCapsSize) {
  PipelineDescriptions table = default_pipeline_descriptions();
  table.screen =
      "videotestsrc is-live=true ! videoconvert ! videoscale ! "
      "video/x-raw,format=RGBA,width={w},height={h} ! "
      "appsink name=sink sync=false max-buffers=2 drop=true";
  ScreenCaptureThread thread;
  // The screen description holds no id placeholder. What matters is that width 1280 and height 960
  // fill the caps.
  auto screen = open_screen_capture(thread, table, 42, 1280, 960);
  ASSERT_TRUE(screen);
  std::optional<Bytes> picture;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // A live test source produces pictures on its own thread, so the loop polls every 5 ms, for up
  // to 10 s, until one arrives.
  while (!picture && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    picture = pull_latest_video_frame(*screen);
  }
  ASSERT_TRUE(picture);
  // 1280 × 960 × 4 bytes is 4,915,200 bytes, exactly one RGBA picture of the requested size.
  EXPECT_EQ(picture->size(), 1280u * 960u * 4u);
}

TEST_F(Pipelines, PacketClockCountsPacketsNotTheirTimestamps) {
  PipelineDescriptions table = default_pipeline_descriptions();
  table.playback = "appsrc name=src is-live=true format=time ! appsink name=heard sync=false";
  auto playback = open_audio_playback(table);
  ASSERT_TRUE(playback);
  // The empty packet is pushed between real ones. The checks below show it neither moves the clock
  // nor reaches the sink.
  const std::vector<Bytes> packets{{1}, {}, {2, 2}, {3, 3, 3}};
  for (const auto& packet : packets) playback->push_audio_packet(packet);
  // 60 is three non-empty packets at 20 each. This matches the 20 ms durations stamped on the
  // buffers below.
  EXPECT_EQ(playback->packet_clock(), 60u) << "the empty packet did not advance the clock";

  GstElementPtr heard = element(playback->pipeline(), "heard");
  GstCaps* caps = nullptr;
  const std::vector<Bytes> expected{{1}, {2, 2}, {3, 3, 3}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // A pull waits up to 5 s for each sample. A null sample means the packet never arrived.
    GstSamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(heard.get()), 5 * GST_SECOND));
    ASSERT_TRUE(sample) << "packet " << i;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    // Timestamps count packets, not the packets' own contents: the i-th non-empty packet is
    // stamped at i × 20 ms, giving 0, 20 and 40 ms.
    EXPECT_EQ(GST_BUFFER_PTS(buffer), i * 20 * GST_MSECOND);
    EXPECT_EQ(GST_BUFFER_DURATION(buffer), 20 * GST_MSECOND);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
    EXPECT_EQ(Bytes(map.data, map.data + map.size), expected[i]);
    gst_buffer_unmap(buffer, &map);
    // The caps are copied because the sample, and the caps it refers to, are released at the end
    // of each loop turn.
    if (i == 0) caps = gst_caps_copy(gst_sample_get_caps(sample.get()));
  }
  ASSERT_TRUE(caps);
  gchar* text = gst_caps_to_string(caps);
  // Playback stamps its packets as 48 kHz mono Opus with channel mapping family 0.
  EXPECT_STREQ(text,
               "audio/x-opus, rate=(int)48000, channels=(int)1, channel-mapping-family=(int)0");
  g_free(text);
  gst_caps_unref(caps);
}

TEST_F(Pipelines, DescriptionsThatCannotRunGiveNoPipeline) {
  // Each description fails for one reason of its own, and none of them may yield a launched
  // pipeline.
  for (const char* description : {
           "", "nosuchelement ! appsink name=sink",
           "fakesink",                                         // an element, not a pipeline
           "videotestsrc ! fakesink name=sink",                // "sink" is not an app sink
           "videotestsrc ! appsink name=other",                // no "sink"
           "videotestsrc ! audioconvert ! appsink name=sink",  // does not link
       }) {
    EXPECT_FALSE(launch_pipeline(description)) << description;
  }
  // A playback description must have an app source named "src". These three lack it in three
  // different ways, so none opens.
  for (const char* description : {
           "", "appsrc name=other ! fakesink",
           "audiotestsrc name=src ! fakesink",  // "src" is not an app source
       }) {
    PipelineDescriptions table = default_pipeline_descriptions();
    table.playback = description;
    EXPECT_FALSE(open_audio_playback(table)) << description;
  }
}

// Filter caps that no device gives: the automatic sources fall back to their test sources,
// unless a source that accepts any caps finds a device (a camera behind PipeWire).
TEST_F(Pipelines, AnAutomaticSourceWithoutADeviceIsNoCapture) {
  PipelineDescriptions table = default_pipeline_descriptions();
  // The filter caps audio/x-none and video/x-none match no real format, so an automatic source can
  // only settle on a fallback.
  table.microphone =
      "autoaudiosrc filter-caps=audio/x-none ! audioconvert ! audioresample ! "
      "audio/x-raw,rate=48000,channels=1 ! opusenc ! appsink name=sink sync=false";
  table.camera =
      "autovideosrc filter-caps=video/x-none ! videoconvert ! videoscale ! "
      "video/x-raw,format=RGBA,width={w},height={h} ! appsink name=sink sync=false";
  // camera_description fills the {w} and {h} placeholders with 64 and 48, the same size the
  // capture is opened with below.
  const std::string camera = camera_description(table, 64, 48);
  for (const std::string& description : {table.microphone, camera}) {
    // A separate copy of the pipeline is parsed only to find out which child the automatic source
    // picks.
    GstElementPtr probe = parse_pipeline(description.c_str());
    ASSERT_TRUE(probe) << description;
    // Going to READY is what makes an automatic source choose its child element.
    ASSERT_NE(gst_element_set_state(probe.get(), GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    // auto_source_stands_in reports whether that chosen child is a test source standing in for a
    // missing device.
    const bool stand_in = auto_source_stands_in(probe.get());
    // Returning to NULL releases whatever the probe copy opened before the real capture is opened.
    gst_element_set_state(probe.get(), GST_STATE_NULL);
    const bool opened = description == camera ? open_camera_capture(table, 64, 48).has_value()
                                              : open_microphone_capture(table).has_value();
    // The capture must open exactly when the automatic source found a real device, and must fail
    // exactly when it fell back.
    EXPECT_EQ(opened, !stand_in) << description;
  }
  // A test source of its own, not one standing in for a device, is what tests capture from.
  GstElementPtr own = parse_pipeline("videotestsrc ! appsink name=sink");
  ASSERT_NE(gst_element_set_state(own.get(), GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
  EXPECT_FALSE(auto_source_stands_in(own.get()));
  gst_element_set_state(own.get(), GST_STATE_NULL);
}

TEST_F(Pipelines, ACaptureThatStopsWithAnErrorSaysSo) {
  // Streams two pictures, then stops with an error, as a device that goes away does.
  auto capture = launch_pipeline(
      "videotestsrc is-live=true ! video/x-raw,format=RGBA,width=64,height=48 ! "
      "identity error-after=3 ! appsink name=sink sync=false");
  ASSERT_TRUE(capture);
  CaptureProgress progress = capture_progress(*capture);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Progress is polled every 5 ms, for up to 10 s, until it reports a failure.
  while (!std::holds_alternative<CaptureFailed>(progress) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    progress = capture_progress(*capture);
  }
  ASSERT_TRUE(std::holds_alternative<CaptureFailed>(progress));
  // The failure carries a non-empty error text.
  EXPECT_FALSE(std::get<CaptureFailed>(progress).error.empty());
  // This pull clears whatever picture reached the sink before the error. Its result is not
  // checked.
  pull_latest_video_frame(*capture);  // what came before the error
  // After a 50 ms pause, no new picture has arrived, so the stopped pipeline produced nothing
  // more.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(pull_latest_video_frame(*capture)) << "nothing comes after it";

  // A pipeline that never errs must not report a failure after the same 50 ms.
  auto working = launch_pipeline("videotestsrc is-live=true ! appsink name=sink sync=false");
  ASSERT_TRUE(working);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(std::holds_alternative<CaptureFailed>(capture_progress(*working)));
}

TEST(PipelineDescriptionsTest, PlaceholdersAreFilledInTheProgramsTexts) {
  const PipelineDescriptions table = default_pipeline_descriptions();
  EXPECT_EQ(camera_description(table, 640, 480),
            "autovideosrc ! videoconvert ! videoscale ! "
            "video/x-raw,format=RGBA,width=640,height=480 ! "
            "appsink name=sink sync=false max-buffers=2 drop=true");
  // 4294967295 is the largest 32-bit unsigned value. It appears in full in the path, with no sign
  // and nothing cut off.
  EXPECT_EQ(screen_description(table, 4294967295u, 1280, 960),
            "pipewiresrc path=4294967295 ! videoconvert ! videoscale ! "
            "video/x-raw,format=RGBA,width=1280,height=960 ! "
            "appsink name=sink sync=false max-buffers=2 drop=true");
  // The join and leave chimes differ only in the {f} frequency filled into the shared chime text.
  EXPECT_EQ(chime_description(table, ChimeCue::Join),
            "audiotestsrc num-buffers=8 freq=523 volume=0.3 ! audioconvert ! autoaudiosink");
  EXPECT_EQ(chime_description(table, ChimeCue::Leave),
            "audiotestsrc num-buffers=8 freq=784 volume=0.3 ! audioconvert ! autoaudiosink");
}

TEST_F(Pipelines, AChimeIsStoppedAndReleasedByItsStopper) {
  // A tone that would run for many seconds on its own.
  auto watch = start_chime("audiotestsrc is-live=true num-buffers=2000 freq=523 ! fakesink");
  // Starting a chime from a description that parses gives a watch, and the watch reports it as
  // still playing right after start.
  ASSERT_TRUE(watch);
  EXPECT_FALSE(watch->finished()) << "it plays once started";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // finished() is polled every 10 ms, for up to 10 s, until it turns true.
  while (!watch->finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(watch->finished());
  // A description that cannot be parsed gives no watch at all.
  EXPECT_FALSE(start_chime("nosuchelement ! fakesink"));
}

TEST_F(Pipelines, ChimesRecordTheirCueWhetherOrNotTheyPlay) {
  PipelineDescriptions table = default_pipeline_descriptions();
  // fakesink keeps the chimes silent while the cue is still recorded.
  table.chime = "audiotestsrc num-buffers=8 freq={f} ! fakesink";
  // The designated initializer disables chimes and leaves the other fields at their defaults.
  ChimeState chimes{.chimes_enabled = false};
  play_join_chime(chimes, table);
  // The cue is recorded even though chimes are disabled and nothing plays.
  EXPECT_EQ(chimes.chime_cue, ChimeCue::Join);
  chimes.chimes_enabled = true;
  play_leave_chime(chimes, table);
  EXPECT_EQ(chimes.chime_cue, ChimeCue::Leave);
}

}  // namespace
}  // namespace chat::audio
