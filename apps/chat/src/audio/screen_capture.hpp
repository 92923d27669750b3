#pragma once
// The shared screen's capture pipelines. pipewiresrc holds its start until its stream runs,
// about 100 ms for a live node and 30 s for a node that is not there, so the pipelines are
// started and stopped, in the order asked, on a thread of their own and the frame only ever
// pulls from their sinks. Dropping a pipeline whose start still waits cuts that wait short:
// GStreamer's PipeWire elements share one connection per process while any of them holds it,
// and a share left waiting would hand its connection (dead after PipeWire restarted) to the
// next share.

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "audio/capture.hpp"
#include "audio/capture_progress.hpp"

namespace chat::audio {

namespace detail {
struct ScreenCaptureRun;
struct ScreenCaptureQueue;
}  // namespace detail

class ScreenCapturePipeline;

// The thread that starts and stops screen captures; it begins with the first one. Dropping it
// cuts short a start under way, stops the captures already let go and waits for that, a matter
// of milliseconds; a capture still held stops when it is let go.
class ScreenCaptureThread {
 public:
  ScreenCaptureThread() = default;
  ScreenCaptureThread(const ScreenCaptureThread&) = delete;
  ScreenCaptureThread& operator=(const ScreenCaptureThread&) = delete;
  ~ScreenCaptureThread();

  // Hands the parsed capture over to be started.
  ScreenCapturePipeline start(CapturePipeline parsed);

 private:
  std::shared_ptr<detail::ScreenCaptureQueue> queue_;
  std::thread thread_;
};

class ScreenCapturePipeline {
 public:
  ScreenCapturePipeline(ScreenCapturePipeline&&) noexcept;
  ScreenCapturePipeline& operator=(ScreenCapturePipeline&&) noexcept;
  // Cuts a waiting start short, hands the stop to the capture thread and returns.
  ~ScreenCapturePipeline();

  CapturePipeline& capture();

 private:
  friend class ScreenCaptureThread;
  ScreenCapturePipeline(std::shared_ptr<detail::ScreenCaptureQueue> queue,
                        std::shared_ptr<detail::ScreenCaptureRun> run);

  std::shared_ptr<detail::ScreenCaptureQueue> queue_;
  std::shared_ptr<detail::ScreenCaptureRun> run_;
};

// None when GStreamer cannot start, the description does not parse or is not a pipeline, or it
// has no app sink named "sink". A pipeline that then fails to start says so through
// capture_progress.
std::optional<ScreenCapturePipeline> open_screen_capture(ScreenCaptureThread& thread,
                                                         const PipelineDescriptions& table,
                                                         std::uint32_t node, std::uint32_t width,
                                                         std::uint32_t height);

inline std::optional<std::vector<std::uint8_t>> pull_latest_video_frame(
    ScreenCapturePipeline& screen) {
  return pull_latest_video_frame(screen.capture());
}

inline CaptureProgress capture_progress(ScreenCapturePipeline& screen) {
  return capture_progress(screen.capture());
}

}  // namespace chat::audio
