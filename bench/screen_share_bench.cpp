// Screen sharing: the demo screenshot picture sent and received as 1280 x 960 screen video at 30
// pictures a second (time per picture, bytes per second at the sender); how long the frame is
// held opening and dropping the screen pipeline on PipeWire; and glass to glass, from a picture
// entering a PipeWire screen node to B holding it decoded, over the networked backend on
// loopback with both stacks pumped at 60 frames a second.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <vesk_ui/video_player.hpp>

#include "audio/gst_runtime.hpp"
#include "doc/call_writers.hpp"
#include "media/demo_pictures.hpp"
#include "media/media_pump.hpp"
#include "media/networked_backend.hpp"
#include "media/screen_share.hpp"
#include "pipewire_session.hpp"
#include "private_bus.hpp"
#include "scoped_env.hpp"
#include "test_portal.hpp"

namespace {

using namespace std::chrono_literals;
using namespace chat;
using namespace chat::media;
using Clock = vesk_callstream::Clock;
using Picture = std::vector<std::uint8_t>;

// The size every picture is scaled to, the sender is created at and the numbered screen produces;
// number_picture also takes it as the row length of a picture, kWidth * 4 bytes.
constexpr int kWidth = 1280;
constexpr int kHeight = 960;
// Integer division gives 33,333,333 ns; the offers add 1 ms to this, so each offered picture is
// stamped about 34.3 ms after the one before.
constexpr auto kPictureInterval = std::chrono::nanoseconds(1'000'000'000 / 30);

// Fractional milliseconds of a Clock duration, for example 1,500,000 ns gives 1.5.
double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A picture through the program's own scaling step: videoscale to 1280 x 960 RGBA.
Picture scaled_to_screen(const RgbaCanvas& canvas) {
  // GStreamer has to be set up before parse_pipeline; the benchmarks that build their own
  // pipelines call this too.
  audio::init_gstreamer();
  // The appsrc caps carry the canvas's own size, the caps after videoscale force 1280 x 960 RGBA,
  // and sync=false lets the pull below return as soon as the picture is through rather than at its
  // timestamp.
  const std::string description =
      "appsrc name=src format=time caps=video/x-raw,format=RGBA,width=" +
      std::to_string(canvas.width()) + ",height=" + std::to_string(canvas.height()) +
      ",framerate=30/1 ! videoconvert ! videoscale ! video/x-raw,format=RGBA,width=" +
      std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
      " ! appsink name=sink sync=false";
  audio::GstElementPtr pipeline = audio::parse_pipeline(description.c_str());
  // Without a pipeline there is no picture for any benchmark to offer, so the process stops here.
  if (!pipeline) std::abort();
  audio::GstElementPtr src(gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
  audio::GstElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  const auto pixels = canvas.pixels();
  // gst_buffer_new_memdup copies the pixels, so the buffer owns its bytes apart from the canvas.
  gst_app_src_push_buffer(GST_APP_SRC(src.get()),
                          gst_buffer_new_memdup(pixels.data(), pixels.size()));
  // One buffer then end of stream: the pull gets that one scaled picture, or null if the stream
  // ends without one.
  gst_app_src_end_of_stream(GST_APP_SRC(src.get()));
  audio::GstSamplePtr sample(gst_app_sink_pull_sample(GST_APP_SINK(sink.get())));
  Picture picture;
  GstMapInfo map;
  // If there is no sample or the map fails, the picture stays empty and the size check below
  // aborts.
  if (sample && gst_buffer_map(gst_sample_get_buffer(sample.get()), &map, GST_MAP_READ)) {
    picture.assign(map.data, map.data + map.size);
    gst_buffer_unmap(gst_sample_get_buffer(sample.get()), &map);
  }
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  // 1280 * 960 * 4 = 4,915,200 bytes; an empty or otherwise sized result stops the process.
  if (picture.size() != std::size_t{kWidth} * kHeight * 4) std::abort();
  return picture;
}

// The screenshot shared for a while: one picture offered 30 times a second. The time is the
// sender's (RGBA to I420 and H.264); bytes per second over whole IDR periods.
void BM_SharedShotSend(benchmark::State& state) {
  // Scaled once, before the loop, so the timed part is only the sender's work.
  const Picture picture = scaled_to_screen(draw_shared_shot());
  auto sender = vesk_callstream::VideoStreamSender::create(kWidth, kHeight, kVideoFps);
  Clock::time_point t{};
  std::size_t bytes = 0, pictures = 0;
  for (auto _ : state) {
    // Each offer is stamped kPictureInterval + 1 ms after the last; only a Picture in the answer
    // counts as bytes sent.
    auto answer = sender->offer(picture, t += kPictureInterval + 1ms);
    if (auto* chunk = std::get_if<Picture>(&answer)) {
      bytes += chunk->size();
      ++pictures;
    } else {
      state.SkipWithError("nothing sent");
    }
  }
  // Averages over the counted pictures; for example, 600 pictures totalling 1,200,000 bytes give
  // 2,000 bytes a picture and 60,000 a second at 30.
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / pictures;
  state.counters["bytes_per_second_at_30"] = static_cast<double>(bytes) / pictures * 30;
}
// 600 offers, twenty seconds of pictures at 30 a second.
BENCHMARK(BM_SharedShotSend)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_SharedShotReceive(benchmark::State& state) {
  // Encoding happens before the loop, so only decoding is timed.
  const Picture picture = scaled_to_screen(draw_shared_shot());
  auto sender = vesk_callstream::VideoStreamSender::create(kWidth, kHeight, kVideoFps);
  std::vector<Picture> chunks;
  Clock::time_point t{};
  // 90 chunks, three seconds of pictures; std::get throws if an offer answers with anything but a
  // Picture.
  for (int i = 0; i < 90; ++i) {
    chunks.push_back(std::get<Picture>(sender->offer(picture, t += kPictureInterval + 1ms)));
  }
  vesk_callstream::VideoStreamReceiver receiver;
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the 90 chunks in order and starts again at the first; each push is expected
    // to give back exactly one picture.
    auto shown = receiver.push(chunks[i++ % chunks.size()]);
    if (shown.size() != 1) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_SharedShotReceive)->Unit(benchmark::kMillisecond);

// The desktop parts of a share: a private bus that is this process's session bus, PipeWire on
// it with its test screen.
struct DesktopParts {
  // Members are built in their declaration order, so the two environment variables name the
  // private bus before the PipeWire session starts. The variables are dropped in reverse order,
  // after PipeWire.
  DesktopParts()
      : session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address()),
        pipewire_dir("PIPEWIRE_RUNTIME_DIR", bus.runtime_dir().string()),
        pipewire(bus) {}
  vesk_ui::testing::PrivateBus bus;
  vesk_ui::testing::ScopedEnv session_bus;
  vesk_ui::testing::ScopedEnv pipewire_dir;
  vesk_ui::testing::PipeWireSession pipewire;
};

// What the frame's thread spends opening the screen pipeline and dropping it, for a live node
// and for a node that is not there (whose start would hold the caller for 30 s).
void BM_ScreenPipelineOnTheFrame(benchmark::State& state, bool live) {
  DesktopParts desktop;
  if (!desktop.pipewire.ok()) {
    state.SkipWithError(desktop.pipewire.problem().c_str());
    return;
  }
  audio::init_gstreamer();
  const auto table = audio::default_pipeline_descriptions();
  // For missing_node, an id the session is taken not to have, so the open meets a node that is not
  // there.
  const std::uint32_t node = live ? desktop.pipewire.screen_node() : 4'000'000;
  // One capture thread serves every iteration's open.
  audio::ScreenCaptureThread thread;
  double open_ms = 0, drop_ms = 0;
  for (auto _ : state) {
    const auto opening = Clock::now();
    // Only the open is timed; a null result means the description did not parse.
    auto screen = audio::open_screen_capture(thread, table, node, kWidth, kHeight);
    open_ms += ms(Clock::now() - opening);
    if (!screen) {
      state.SkipWithError("the screen pipeline did not parse");
      return;
    }
    // For a live node, the loop polls every 2 ms, for up to 5 s, until a frame has come through,
    // so the drop is measured on a flowing pipeline. This wait is in neither timer.
    if (live) {
      const auto deadline = Clock::now() + 5s;
      while (!audio::pull_latest_video_frame(*screen) && Clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
      }
    }
    const auto dropping = Clock::now();
    // Resetting destroys the capture, which is what drop_ms times.
    screen.reset();
    drop_ms += ms(Clock::now() - dropping);
  }
  // Averages per iteration, over the ten runs.
  state.counters["open_ms"] = open_ms / state.iterations();
  state.counters["drop_ms"] = drop_ms / state.iterations();
}
BENCHMARK_CAPTURE(BM_ScreenPipelineOnTheFrame, live_node, true)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScreenPipelineOnTheFrame, missing_node, false)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// A PipeWire screen node made by this process: every picture carries its number in 16 black or
// white squares along the top, painted as it enters the node, and that moment is kept.
class NumberedScreen {
 public:
  // The node.name the pipeline below publishes, and the name find_node looks for.
  static constexpr const char* kName = "vesk-bench-screen";
  // 16 squares 64 px wide at 80 px apart end at 15 * 80 + 64 = 1264 px, inside the 1280 px row.
  static constexpr int kSquare = 64;
  static constexpr int kPitch = 80;

  NumberedScreen() {
    // A live grey test picture, 1280 x 960 RGBA at 30 a second, offered through pipewiresink in
    // provide mode as a Video/Source node.
    const std::string description =
        "videotestsrc is-live=true pattern=solid-color foreground-color=0xff606060 ! "
        "video/x-raw,format=RGBA,width=" +
        std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
        ",framerate=30/1 ! pipewiresink name=node mode=provide "
        "stream-properties=\"props,media.class=Video/Source,node.name=" +
        kName + "\"";
    pipeline_ = audio::parse_pipeline(description.c_str());
    // If the description does not parse, pipeline_ stays null, ok() reports false and no probe is
    // added.
    if (!pipeline_) return;
    audio::GstElementPtr node(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "node"));
    std::unique_ptr<GstPad, audio::GstObjectUnref> pad(
        gst_element_get_static_pad(node.get(), "sink"));
    // The probe sees each buffer on the streaming thread before pipewiresink does, with this
    // object as user data; the destructor stops the pipeline before the members go.
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &NumberedScreen::number_picture, this,
                      nullptr);
    gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  }
  ~NumberedScreen() {
    if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }
  bool ok() const { return pipeline_ != nullptr; }

  // The moment a number was painted. The numbers wrap at 65,536, so a later picture with the same
  // number replaces the earlier time.
  std::optional<Clock::time_point> entered(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    auto found = entered_.find(number);
    if (found == entered_.end()) return std::nullopt;
    return found->second;
  }

  // The number a picture carries (BGRA rows, as the peer's decoded image holds them).
  static std::uint32_t read_number(const unsigned char* pixels, int stride) {
    // Reads the centre pixel of each square, row 32 and column bit * 80 + 32. Byte 1 is green in
    // BGRA and in RGBA alike, and above 128 is a 1. For example, white squares at bits 0 and 2
    // give 5. The halfway threshold lets a decoded shade near 0 or 255 still read right.
    std::uint32_t number = 0;
    for (int bit = 0; bit < 16; ++bit) {
      const unsigned char* centre =
          pixels + (kSquare / 2) * stride + (bit * kPitch + kSquare / 2) * 4;
      if (centre[1] > 128) number |= 1u << bit;
    }
    return number;
  }

 private:
  static GstPadProbeReturn number_picture(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* screen = static_cast<NumberedScreen*>(self);
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    GstMapInfo map;
    // A buffer that cannot be mapped goes on unnumbered, and next_ does not advance.
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    // Only the low 16 bits fit the squares, so picture 65,536 is painted as 0 again.
    const std::uint32_t number = screen->next_++ & 0xffff;
    for (int bit = 0; bit < 16; ++bit) {
      const std::uint8_t shade = (number >> bit) & 1 ? 255 : 0;
      for (int y = 0; y < kSquare; ++y) {
        // Assumes tightly packed rows; for square 3, row 10 starts at (10 * 1280 + 240) * 4 =
        // 52,160 bytes.
        std::uint8_t* row = map.data + (static_cast<std::size_t>(y) * kWidth + bit * kPitch) * 4;
        // The three colour bytes take the shade, and the alpha byte, every fourth, is set opaque.
        for (int x = 0; x < kSquare * 4; ++x) row[x] = (x % 4 == 3) ? 255 : shade;
      }
    }
    gst_buffer_unmap(buffer, &map);
    // The map is shared with entered(), which the benchmark's thread calls.
    std::lock_guard lock(screen->mutex_);
    // Stamped after painting, as the buffer goes on to pipewiresink.
    screen->entered_[number] = Clock::now();
    return GST_PAD_PROBE_OK;
  }

  audio::GstElementPtr pipeline_;
  std::uint32_t next_ = 0;  // the streaming thread's own
  std::mutex mutex_;
  std::map<std::uint32_t, Clock::time_point> entered_;
};

// One participant: its document, backend and call state, which context() gathers into a
// CallContext for each call that needs one.
struct Stack {
  Stack(std::string user, std::unique_ptr<MediaBackend> inner)
      : me(std::move(user)), backend(std::move(inner)) {}

  CallContext context() {
    return {.doc = doc,
            .dispatch = action_road(host, doc),
            .backend = *backend,
            .permissions = permissions,
            .local_user = me,
            .chimes = chimes,
            .pipelines = pipelines,
            .self_view = self_view,
            .redraw_requested = redraw};
  }
  // The screen share's steps of a window frame, then the media pump.
  void frame() {
    // The steps run in this order, all with the same now: take a pending share request, watch the
    // share, publish the share state if it changed, then pump the call's media.
    auto ctx = context();
    const auto now = Clock::now();
    poll_screen_share_request(call, media, share, handoff, ctx);
    watch_screen_share(call, media, share, *backend, now);
    publish_share_state_if_dirty(call, media, ctx);
    run_call_media(call, media, ctx, now);
  }

  std::string me;
  std::unique_ptr<MediaBackend> backend;
  crdt::Document doc;
  vesk_ui::ActionHost host;
  vesk_ui::PermissionContext permissions = vesk_ui::PermissionContext::permissive();
  audio::ChimeState chimes{};
  // A synthetic Opus microphone and an Opus playback into fakesink, with no camera or chime
  // pipeline, so the call runs without real audio devices; only the screen uses the default
  // description.
  audio::PipelineDescriptions pipelines{
      .microphone =
          "audiotestsrc is-live=true ! audioconvert ! audioresample ! "
          "audio/x-raw,rate=48000,channels=1 ! opusenc ! "
          "appsink name=sink sync=false max-buffers=8 drop=true",
      .camera = "",
      .screen = audio::default_pipeline_descriptions().screen,
      .playback = "appsrc name=src is-live=true format=time ! opusdec ! fakesink",
      .chime = ""};
  vesk_ui::VideoPlayer self_view;
  bool redraw = false;
  LocalCall call;
  CallMedia media;
  ScreenShareState share;
  CallHandoff handoff;
};

void BM_ScreenGlassToGlassOverLoopback(benchmark::State& state) {
  DesktopParts desktop;
  if (!desktop.pipewire.ok()) {
    state.SkipWithError(desktop.pipewire.problem().c_str());
    return;
  }
  audio::init_gstreamer();
  // Built after the desktop parts, so PipeWire is running, and destroyed before them.
  NumberedScreen screen;
  std::optional<std::uint32_t> node;
  // Waits up to 10 s for the node to appear, keeping the id find_node returns.
  if (!screen.ok() ||
      !vesk_ui::testing::wait_until(
          [&] { return (node = desktop.pipewire.find_node(NumberedScreen::kName)).has_value(); },
          10s)) {
    state.SkipWithError("the numbered screen did not appear");
    return;
  }
  // The test portal offers the numbered node as the one stream, so A's share request is answered
  // with it.
  vesk_ui::testing::PortalScript script;
  script.streams = {*node};
  vesk_ui::testing::TestPortal portal(desktop.bus.address(), script);
  p2p::EndpointConfig config;
  // Port 0 lets the system pick a free port for each backend.
  config.bind_addr = {asio::ip::make_address("127.0.0.1"), 0};
  auto a_net = NetworkedMediaBackend::create(config);
  auto b_net = NetworkedMediaBackend::create(config);
  if (!portal.ok() || !a_net || !b_net) {
    state.SkipWithError("no portal or no loopback endpoint");
    return;
  }
  Stack a("u_a", std::move(a_net)), b("u_b", std::move(b_net));
  a.call.audio_only = b.call.audio_only = true;
  for (Stack* s : {&a, &b}) {
    auto ctx = s->context();
    join_voice_channel(s->call, ctx, "v_call");
  }
  // Each stack's own document is told by hand that the peer has joined, and is given the peer's
  // ticket.
  doc::join_call(a.doc, "v_call", "u_b");
  doc::set_call_ticket(a.doc, "v_call", "u_b", *b.backend->local_ticket());
  doc::join_call(b.doc, "v_call", "u_a");
  doc::set_call_ticket(b.doc, "v_call", "u_a", *a.backend->local_ticket());
  {
    auto ctx = a.context();
    // Only A shares; B receives.
    toggle_screen_share(a.call, a.media, a.share, a.handoff, ctx);
  }

  std::vector<double> latencies;
  for (auto _ : state) {
    // Each iteration pumps both stacks for 20 s.
    const auto start = Clock::now();
    auto tick = start;
    const vesk_ui::Image* shown = nullptr;
    while (Clock::now() - start < 20s) {
      a.frame();
      b.frame();
      auto found = b.media.screen_frames.find("u_a");
      // A different Image pointer is taken as a newly decoded picture from A.
      if (found != b.media.screen_frames.end() && found->second.get() != shown) {
        const auto arrived = Clock::now();
        shown = found->second.get();
        // Cairo needs a flush before its pixel data is read directly.
        cairo_surface_flush(shown->surface());
        const auto number =
            NumberedScreen::read_number(cairo_image_surface_get_data(shown->surface()),
                                        cairo_image_surface_get_stride(shown->surface()));
        // Pictures whose number has no recorded entry are left out.
        if (auto entered = screen.entered(number)) latencies.push_back(ms(arrived - *entered));
      }
      // The ticks advance on an absolute schedule, so an overrunning frame makes the next sleeps
      // shorter instead of shifting every later frame.
      tick += 16'667us;
      std::this_thread::sleep_until(tick);
    }
  }
  // With fewer than 10 pictures the percentiles mean little; A's media status is put in the error.
  if (latencies.size() < 10) {
    state.SkipWithError(
        ("too few pictures arrived; status: " + a.media.media_status.value_or("none")).c_str());
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["pictures"] = static_cast<double>(latencies.size());
  // With 500 latencies, p50 is index 250 and p99 is index 495.
  state.counters["latency_p50_ms"] = latencies[latencies.size() / 2];
  state.counters["latency_p99_ms"] = latencies[latencies.size() * 99 / 100];
  state.counters["latency_max_ms"] = latencies.back();
}
// A single 20 s run.
BENCHMARK(BM_ScreenGlassToGlassOverLoopback)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
