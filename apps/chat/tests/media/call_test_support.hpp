#pragma once
// A call as the window would run it, without the window: a real document reached through the
// real chat action road, a backend that records what the call asks of it, and test sources in
// place of the devices.

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <vesk_ui/video_player.hpp>

#include "audio/pipeline_descriptions.hpp"
#include "doc/call_writers.hpp"
#include "doc/readers.hpp"
#include "media/call_media.hpp"
#include "media/local_call.hpp"
#include "media/simulated_backend.hpp"

namespace chat::media::testing {

// A backend (the simulated one unless given another) that records the tickets it was handed
// and every frame it was given, keeps its own bookkeeping, and also delivers frames a test
// wants it to have received.
class RecordingBackend final : public MediaBackend {
 public:
  explicit RecordingBackend(std::unique_ptr<MediaBackend> backend = simulated_media_backend())
      : inner(std::move(backend)) {}

  bool is_networked() const override { return inner->is_networked(); }
  std::optional<std::string> local_ticket() const override { return inner->local_ticket(); }
  bool connect_peer(std::string_view ticket) override {
    connected.emplace_back(ticket);
    return inner->connect_peer(ticket);
  }
  void publish_kind(MediaKind kind) override {
    book.publish(kind);
    inner->publish_kind(kind);
  }
  void unpublish_kind(MediaKind kind) override {
    book.unpublish(kind);
    inner->unpublish_kind(kind);
  }
  void subscribe(std::string user_id, MediaKind kind) override {
    book.subscribe(user_id, kind);
    inner->subscribe(std::move(user_id), kind);
  }
  bool send_frame(MediaFrame frame) override {
    sent.push_back(frame);
    return inner->send_frame(std::move(frame));
  }
  void set_call_peers(std::span<const CallPeer> peers) override { inner->set_call_peers(peers); }
  std::vector<MediaFrame> poll_frames() override {
    auto frames = inner->poll_frames();
    while (!incoming.empty() && frames.size() < kMaxPolledFrames) {
      frames.push_back(std::move(incoming.front()));
      incoming.pop_front();
    }
    return frames;
  }

  const std::vector<MediaKind>& published() const { return book.published; }
  bool is_published(MediaKind kind) const {
    return std::find(published().begin(), published().end(), kind) != published().end();
  }

  std::unique_ptr<MediaBackend> inner;
  MediaBookkeeping book;
  std::vector<std::string> connected;
  std::vector<MediaFrame> sent;
  std::deque<MediaFrame> incoming;
};

// Test sources and sinks in place of every device: live test sources that run until stopped.
inline audio::PipelineDescriptions test_pipelines() {
  return {
      .microphone =
          "audiotestsrc is-live=true ! audioconvert ! audioresample ! "
          "audio/x-raw,rate=48000,channels=1 ! opusenc ! "
          "appsink name=sink sync=false max-buffers=8 drop=true",
      .camera =
          "videotestsrc is-live=true pattern=smpte ! videoconvert ! videoscale ! "
          "video/x-raw,format=RGBA,width={w},height={h} ! "
          "appsink name=sink sync=false max-buffers=2 drop=true",
      .screen =
          "videotestsrc is-live=true pattern=smpte ! videoconvert ! videoscale ! "
          "video/x-raw,format=RGBA,width={w},height={h} ! "
          "appsink name=sink sync=false max-buffers=2 drop=true",
      .playback =
          "appsrc name=src is-live=true format=time ! opusdec ! "
          "appsink name=heard sync=false max-buffers=1000 drop=true",
      .chime = "audiotestsrc num-buffers=8 freq={f} volume=0.3 ! audioconvert ! fakesink",
  };
}

// Descriptions of elements that do not exist: a box without devices, as far as the call sees.
inline audio::PipelineDescriptions absent_pipelines() {
  return {.microphone = "nosuchsource ! appsink name=sink",
          .camera = "nosuchsource ! appsink name=sink",
          .screen = "nosuchsource ! appsink name=sink",
          .playback = "appsrc name=src ! nosuchsink",
          .chime = "nosuchsource ! fakesink"};
}

struct CallRig {
  explicit CallRig(std::string user = "u_me",
                   std::unique_ptr<MediaBackend> inner = simulated_media_backend())
      : local_user(std::move(user)),
        backend(std::make_unique<RecordingBackend>(std::move(inner))),
        log_sink(std::make_shared<spdlog::sinks::ostream_sink_st>(log)),
        host(std::make_shared<spdlog::logger>("call-test", log_sink)) {}

  ~CallRig() { EXPECT_EQ(log.str(), "") << "every dispatch was applied"; }

  CallContext context() {
    return {.doc = doc,
            .dispatch =
                [this](const actions::ChatAction& action) {
                  dispatched.push_back(action);
                  road(action);
                },
            .backend = *backend,
            .permissions = permissions,
            .local_user = local_user,
            .chimes = chimes,
            .pipelines = pipelines,
            .self_view = self_view,
            .redraw_requested = redraw_requested};
  }

  // Someone else in `channel`, as their own window would have written it.
  void add_participant(const std::string& channel, const std::string& user,
                       std::optional<std::string> ticket = std::nullopt) {
    doc::join_call(doc, channel, user);
    if (ticket) doc::set_call_ticket(doc, channel, user, *ticket);
  }

  std::optional<doc::CallParticipant> participant(const std::string& channel,
                                                  const std::string& user) const {
    for (auto& p : doc::list_call_participants(doc, channel)) {
      if (p.user == user) return p;
    }
    return std::nullopt;
  }

  std::string local_user;
  std::unique_ptr<RecordingBackend> backend;
  std::ostringstream log;
  std::shared_ptr<spdlog::sinks::ostream_sink_st> log_sink;
  crdt::Document doc;
  vesk_ui::ActionHost host;
  CallDispatch road = action_road(host, doc);
  std::vector<actions::ChatAction> dispatched;
  vesk_ui::PermissionContext permissions = vesk_ui::PermissionContext::permissive();
  audio::ChimeState chimes{};
  audio::PipelineDescriptions pipelines = test_pipelines();
  vesk_ui::VideoPlayer self_view;
  bool redraw_requested = false;
  LocalCall call;
  CallMedia media;
};

}  // namespace chat::media::testing
