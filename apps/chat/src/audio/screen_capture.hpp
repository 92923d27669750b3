#pragma once
// The shared screen's capture pipeline. pipewiresrc holds its state change until the stream
// runs, about 100 ms for a live node and 30 s for a node that is not there, and stopping waits
// for that change to end; so the pipeline is started and stopped on a thread of its own and
// the frame only ever pulls from its sink.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/capture.hpp"
#include "audio/capture_progress.hpp"

namespace chat::audio {

namespace detail {
struct BackgroundStates;
}

class ScreenCapturePipeline {
 public:
  // Starts the parsed capture on its own thread.
  explicit ScreenCapturePipeline(CapturePipeline parsed);
  ScreenCapturePipeline(ScreenCapturePipeline&&) noexcept;
  ScreenCapturePipeline& operator=(ScreenCapturePipeline&&) noexcept;
  // Hands the stop to the capture's thread and returns at once.
  ~ScreenCapturePipeline();

  CapturePipeline& capture();

 private:
  std::shared_ptr<detail::BackgroundStates> states_;
};

// None when GStreamer cannot start, the description does not parse or is not a pipeline, or it
// has no app sink named "sink". A pipeline that then fails to start says so through
// capture_progress.
std::optional<ScreenCapturePipeline> open_screen_capture(const PipelineDescriptions& table,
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
