// The media pump's own work in one frame of a call with 8 participants, codecs left out: the
// peers connected from the document, 14 received microphone packets (two from each of the 7
// others) checked for freshness and pushed into the playback, and the camera of each other
// participant counted fresh but carrying no picture. No capture runs (a box without devices).
// Beside it, a frame of a call with the program's own pipelines on a machine where no device
// works: what trying the missing camera and microphone again costs a frame, on average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <vesk_ui/video_player.hpp>

#include "audio/gst_runtime.hpp"
#include "doc/call_writers.hpp"
#include "media/media_pump.hpp"
#include "media/simulated_backend.hpp"

namespace {

using namespace chat;
using namespace chat::media;

// The simulated backend that receives the same frames, newly numbered, every frame.
class FeedingBackend final : public MediaBackend {
 public:
  bool is_networked() const override { return false; }
  std::optional<std::string> local_ticket() const override { return inner_.local_ticket(); }
  bool connect_peer(std::string_view ticket) override { return inner_.connect_peer(ticket); }
  void publish_kind(MediaKind kind) override { inner_.publish_kind(kind); }
  void unpublish_kind(MediaKind kind) override { inner_.unpublish_kind(kind); }
  void subscribe(std::string user, MediaKind kind) override {
    inner_.subscribe(std::move(user), kind);
  }
  bool send_frame(MediaFrame frame) override { return inner_.send_frame(std::move(frame)); }
  void set_call_peers(std::span<const CallPeer> peers) override { inner_.set_call_peers(peers); }
  std::vector<MediaFrame> poll_frames() override {
    ++sequence_;
    std::vector<MediaFrame> frames = batch;
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i].sequence = sequence_ * 64 + i;
    return frames;
  }

  std::vector<MediaFrame> batch;

 private:
  SimulatedMediaBackend inner_;
  std::uint64_t sequence_ = 0;
};

// One local user in a call on `backend`, chimes off.
struct PumpRig {
  PumpRig(MediaBackend& call_backend, audio::PipelineDescriptions descriptions)
      : backend(call_backend), pipelines(std::move(descriptions)) {
    chimes.chimes_enabled = false;
  }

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

  MediaBackend& backend;
  audio::ChimeState chimes = audio::init_gstreamer();
  audio::PipelineDescriptions pipelines;
  crdt::Document doc;
  vesk_ui::ActionHost host;
  const std::string me = "u_me";
  vesk_ui::PermissionContext permissions = vesk_ui::PermissionContext::permissive();
  vesk_ui::VideoPlayer self_view;
  bool redraw = false;
  LocalCall call;
  CallMedia media;
};

void BM_PumpOneFrameEightParticipants(benchmark::State& state) {
  FeedingBackend backend;
  PumpRig rig(backend, {.microphone = "nosuchsource ! appsink name=sink",
                        .camera = "nosuchsource ! appsink name=sink",
                        .screen = "nosuchsource ! appsink name=sink",
                        .playback = "appsrc name=src is-live=true format=time ! fakesink",
                        .chime = ""});
  for (int p = 1; p < 8; ++p) {
    const std::string user = "u_peer" + std::to_string(p);
    doc::join_call(rig.doc, "v_call", user);
    doc::set_call_ticket(rig.doc, "v_call", user, "{\"id\":\"" + user + "\",\"addrs\":[]}");
    for (int n = 0; n < 2; ++n) {
      backend.batch.push_back({.sender = user,
                               .payload = std::vector<std::uint8_t>(80, 1),
                               .timestamp = {1, 0},
                               .sequence = 0,
                               .kind = MediaKind::Microphone});
    }
    backend.batch.push_back({.sender = user,
                             .payload = {},
                             .timestamp = {1, 0},
                             .sequence = 0,
                             .kind = MediaKind::Camera});
  }
  CallContext ctx = rig.context();
  join_voice_channel(rig.call, ctx, "v_call");
  for (auto _ : state) {
    run_call_media(rig.call, rig.media, ctx, vesk_callstream::Clock::now());
  }
  if (!rig.media.playback || rig.media.frame_freshness.size() != 7) {
    state.SkipWithError("not received");
  }
}
BENCHMARK(BM_PumpOneFrameEightParticipants)->Unit(benchmark::kMicrosecond);

// Frames at 60 per second of the frame clock, so that the waits between tries pass as in a call.
void BM_PumpFrameWithoutWorkingDevices(benchmark::State& state) {
  SimulatedMediaBackend backend;
  PumpRig rig(backend, audio::default_pipeline_descriptions());
  CallContext ctx = rig.context();
  join_voice_channel(rig.call, ctx, "v_call");
  auto now = vesk_callstream::Clock::now();
  std::int64_t camera_frames = 0;
  for (auto _ : state) {
    run_call_media(rig.call, rig.media, ctx, now);
    now += std::chrono::microseconds(16'667);
    camera_frames += rig.media.camera_capture.has_value();
  }
  if (camera_frames > 0) state.SkipWithError("a camera works here: nothing to measure");
  state.counters["frame_clock_s"] = static_cast<double>(state.iterations()) / 60;
}
BENCHMARK(BM_PumpFrameWithoutWorkingDevices)->Unit(benchmark::kMicrosecond)->Iterations(3600);

}  // namespace
