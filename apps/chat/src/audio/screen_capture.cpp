#include "audio/screen_capture.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace chat::audio {
namespace detail {

// The capture and what its thread is told. The thread starts the pipeline, waits to be told to
// stop, and stops it; it holds the states as long as it runs.
struct BackgroundStates {
  explicit BackgroundStates(CapturePipeline parsed) : capture(std::move(parsed)) {}

  std::optional<CapturePipeline> capture;
  std::mutex mutex;
  std::condition_variable told;
  bool stop = false;
};

}  // namespace detail

namespace {

void run_states(std::shared_ptr<detail::BackgroundStates> states) {
  // A failure shows in the pipeline's own state, which the frame looks at.
  gst_element_set_state(states->capture->pipeline(), GST_STATE_PLAYING);
  std::unique_lock lock(states->mutex);
  states->told.wait(lock, [&] { return states->stop; });
  lock.unlock();
  states->capture.reset();  // set to NULL here, not on the frame's thread
}

}  // namespace

ScreenCapturePipeline::ScreenCapturePipeline(CapturePipeline parsed)
    : states_(std::make_shared<detail::BackgroundStates>(std::move(parsed))) {
  std::thread(run_states, states_).detach();
}

ScreenCapturePipeline::ScreenCapturePipeline(ScreenCapturePipeline&&) noexcept = default;
ScreenCapturePipeline& ScreenCapturePipeline::operator=(ScreenCapturePipeline&& other) noexcept {
  ScreenCapturePipeline old(std::move(*this));
  states_ = std::move(other.states_);
  return *this;
}

ScreenCapturePipeline::~ScreenCapturePipeline() {
  if (!states_) return;
  {
    std::lock_guard lock(states_->mutex);
    states_->stop = true;
  }
  states_->told.notify_one();
}

CapturePipeline& ScreenCapturePipeline::capture() {
  return *states_->capture;
}

std::optional<ScreenCapturePipeline> open_screen_capture(const PipelineDescriptions& table,
                                                         std::uint32_t node, std::uint32_t width,
                                                         std::uint32_t height) {
  auto parsed = parse_capture(screen_description(table, node, width, height));
  if (!parsed) return std::nullopt;
  return ScreenCapturePipeline(std::move(*parsed));
}

}  // namespace chat::audio
