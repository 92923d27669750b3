// Two call stacks in one call over the networked backend on loopback, each pumped at 60 frames
// a second for 30 s with a test camera (640 x 480 at 30 per second) and a test microphone.
// Reported: the time from A's pump taking a camera picture to B's pump holding it decoded
// (p50, p99), and the CPU time of the whole process per stack as a share of one core
// (pipelines, codecs, network threads and pumps of both stacks, halved).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include <vesk_ui/video_player.hpp>

#include "audio/gst_runtime.hpp"
#include "doc/call_writers.hpp"
#include "media/media_pump.hpp"
#include "media/networked_backend.hpp"

namespace {

using namespace std::chrono_literals;
using namespace chat;
using namespace chat::media;
using Clock = vesk_callstream::Clock;

// Remembers when each camera frame was handed over.
class TimingBackend final : public MediaBackend {
 public:
  explicit TimingBackend(std::unique_ptr<MediaBackend> inner) : inner_(std::move(inner)) {}
  bool is_networked() const override { return true; }
  std::optional<std::string> local_ticket() const override { return inner_->local_ticket(); }
  bool connect_peer(std::string_view ticket) override { return inner_->connect_peer(ticket); }
  void publish_kind(MediaKind kind) override { inner_->publish_kind(kind); }
  void unpublish_kind(MediaKind kind) override { inner_->unpublish_kind(kind); }
  void subscribe(std::string user, MediaKind kind) override {
    inner_->subscribe(std::move(user), kind);
  }
  bool send_frame(MediaFrame frame) override {
    // Camera frames are stamped by sequence number with frame_start, the time this stack's pump
    // began. That stamp is where the measured latency starts.
    if (frame.kind == MediaKind::Camera) taken[frame.sequence] = frame_start;
    return inner_->send_frame(std::move(frame));
  }
  std::vector<MediaFrame> poll_frames() override { return inner_->poll_frames(); }
  void set_call_peers(std::span<const CallPeer> peers) override { inner_->set_call_peers(peers); }

  // Set before each pump, so that send_frame stamps frames with the pump's start time.
  Clock::time_point frame_start;
  std::map<std::uint64_t, Clock::time_point> taken;

 private:
  std::unique_ptr<MediaBackend> inner_;
};

// One participant's side of the call: its own document, action host, permissions, chime state,
// pipelines and self view, over a backend that timestamps camera frames. context() gathers these
// for the call functions.
struct Stack {
  Stack(std::string user, std::unique_ptr<MediaBackend> inner)
      : me(std::move(user)), backend(std::move(inner)) {}

  CallContext context() {
    return {.doc = doc,
            .dispatch = action_road(host, doc),
            .backend = backend,
            .permissions = permissions,
            .local_user = me,
            .chimes = chimes,
            .pipelines = pipelines,
            .self_view = self_view,
            .redraw_requested = redraw};
  }

  std::string me;
  TimingBackend backend;
  crdt::Document doc;
  vesk_ui::ActionHost host;
  vesk_ui::PermissionContext permissions = vesk_ui::PermissionContext::permissive();
  audio::ChimeState chimes{};
  // The screen and chime pipelines are empty. Microphone audio is Opus-encoded as 48 kHz mono, and
  // played-back audio is decoded into a fakesink.
  audio::PipelineDescriptions pipelines{
      .microphone =
          "audiotestsrc is-live=true ! audioconvert ! audioresample ! "
          "audio/x-raw,rate=48000,channels=1 ! opusenc ! "
          "appsink name=sink sync=false max-buffers=8 drop=true",
      .camera =
          "videotestsrc is-live=true pattern=ball ! videoconvert ! videoscale ! "
          "video/x-raw,format=RGBA,width={w},height={h},framerate=30/1 ! "
          "appsink name=sink sync=false max-buffers=2 drop=true",
      .screen = "",
      .playback =
          "appsrc name=src is-live=true format=time ! opusdec ! audioconvert ! "
          "audioresample ! fakesink sync=true",
      .chime = ""};
  vesk_ui::VideoPlayer self_view;
  bool redraw = false;
  LocalCall call;
  CallMedia media;
};

// User plus system CPU time of the whole process, across all threads, in seconds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_CameraLatencyOverLoopback(benchmark::State& state) {
  audio::init_gstreamer();
  p2p::EndpointConfig config;
  config.bind_addr = {asio::ip::make_address("127.0.0.1"), 0};
  // Both backends bind to loopback; if either fails, the benchmark is skipped.
  auto a_net = NetworkedMediaBackend::create(config);
  auto b_net = NetworkedMediaBackend::create(config);
  if (!a_net || !b_net) {
    state.SkipWithError("no loopback endpoint");
    return;
  }
  Stack a("u_a", std::move(a_net)), b("u_b", std::move(b_net));
  b.pipelines.camera = "";  // one direction of camera is measured; B only talks
  for (Stack* s : {&a, &b}) {
    auto ctx = s->context();
    join_voice_channel(s->call, ctx, "v_call");
  }
  // Each stack learns of the other participant and its ticket through direct writes to its own
  // document: a records b's join and ticket, and b records a's.
  doc::join_call(a.doc, "v_call", "u_b");
  doc::set_call_ticket(a.doc, "v_call", "u_b", *b.backend.local_ticket());
  doc::join_call(b.doc, "v_call", "u_a");
  doc::set_call_ticket(b.doc, "v_call", "u_a", *a.backend.local_ticket());

  std::vector<double> latencies;
  for (auto _ : state) {
    const double cpu_start = cpu_seconds();
    const auto start = Clock::now();
    auto tick = start;
    const vesk_ui::Image* shown = nullptr;
    // Each pass is one frame: both stacks pump with a fresh frame_start, then b's decoded picture
    // for u_a is checked.
    while (Clock::now() - start < 30s) {
      for (Stack* s : {&a, &b}) {
        s->backend.frame_start = Clock::now();
        auto ctx = s->context();
        run_call_media(s->call, s->media, ctx, s->backend.frame_start);
      }
      auto picture = b.media.camera_frames.find("u_a");
      // A new picture pointer marks a newly decoded frame, so a picture seen again is not counted
      // twice.
      if (picture != b.media.camera_frames.end() && picture->second.get() != shown) {
        shown = picture->second.get();
        // The sequence stored for u_a at index 1 of frame_freshness is looked up among a's
        // timestamps; when it is absent, 0 is looked up instead.
        const auto sequence = b.media.frame_freshness.at("u_a")[1];
        auto taken = a.backend.taken.find(sequence.value_or(0));
        if (taken != a.backend.taken.end()) {
          latencies.push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - taken->second).count());
        }
      }
      // Sleeping until an absolute deadline that advances 16,667 µs per frame holds 60 frames a
      // second, without the pumps' own time adding drift.
      tick += 16'667us;
      std::this_thread::sleep_until(tick);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Whole-process CPU time over wall time, halved because two stacks share the process.
    state.counters["cpu_per_stack_of_one_core"] = (cpu_seconds() - cpu_start) / wall / 2;
  }
  if (latencies.empty()) {
    state.SkipWithError("no picture arrived");
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["pictures"] = static_cast<double>(latencies.size());
  // Percentiles index the sorted samples: with 1,000 pictures, p50 is element 500 and p99 element
  // 990.
  state.counters["latency_p50_ms"] = latencies[latencies.size() / 2];
  state.counters["latency_p99_ms"] = latencies[latencies.size() * 99 / 100];
}
// One iteration only, since each iteration runs 30 s of wall time.
BENCHMARK(BM_CameraLatencyOverLoopback)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
