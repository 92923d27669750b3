#include "audio/screen_capture.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace chat::audio {
namespace detail {

// One capture and how far its start has come. Whoever lets go of it last stops it.
struct ScreenCaptureRun {
  explicit ScreenCaptureRun(CapturePipeline parsed) : capture(std::move(parsed)) {}
  ScreenCaptureRun(const ScreenCaptureRun&) = delete;
  ScreenCaptureRun& operator=(const ScreenCaptureRun&) = delete;
  ~ScreenCaptureRun();

  std::optional<CapturePipeline> capture;
  std::mutex mutex;
  bool stop = false;       // its owner let it go
  bool starting = false;   // the capture thread is inside its start
  bool streaming = false;  // a streaming thread of it began: its sources take a flush
};

struct ScreenCaptureJob {
  std::shared_ptr<ScreenCaptureRun> run;
  bool start = false;  // else the last hold on a capture to stop
};

struct ScreenCaptureQueue {
  std::mutex mutex;
  std::condition_variable told;
  std::deque<ScreenCaptureJob> jobs;
  std::shared_ptr<ScreenCaptureRun> current;  // the capture being started
  bool closing = false;
};

}  // namespace detail

namespace {

using detail::ScreenCaptureQueue;
using detail::ScreenCaptureRun;

// A flush-start sent into a source's own pad wakes a start that waits for the source's stream
// and makes it fail (pipewiresrc checks for it while it waits), so the pipeline stops at once.
void flush_sources(GstElement* pipeline) {
  GstIteratorPtr sources(gst_bin_iterate_sources(GST_BIN(pipeline)));
  gst_iterator_foreach(
      sources.get(),
      [](const GValue* item, gpointer) {
        gst_element_foreach_src_pad(
            GST_ELEMENT(g_value_get_object(item)),
            [](GstElement*, GstPad* pad, gpointer) -> gboolean {
              gst_pad_send_event(pad, gst_event_new_flush_start());
              return TRUE;
            },
            nullptr);
      },
      nullptr);
}

// A flush only holds once the sources are ready to stream, which their start does first. So a
// stop asked for before that is delivered when the first streaming thread begins.
GstBusSyncReply on_bus_message(GstBus*, GstMessage* message, gpointer data) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS) return GST_BUS_PASS;
  GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
  GstElement* owner = nullptr;
  gst_message_parse_stream_status(message, &type, &owner);
  if (type != GST_STREAM_STATUS_TYPE_ENTER) return GST_BUS_PASS;
  auto* run = static_cast<ScreenCaptureRun*>(data);
  bool stop = false;
  {
    std::lock_guard lock(run->mutex);
    run->streaming = true;
    stop = run->stop;
  }
  if (stop) flush_sources(run->capture->pipeline());
  return GST_BUS_PASS;
}

// Marks the run let go and cuts its start short when one waits. Only a start can be waiting
// here: the capture is released after this returns, by the one that holds it last.
void interrupt(ScreenCaptureRun& run) {
  bool flush = false;
  {
    std::lock_guard lock(run.mutex);
    run.stop = true;
    flush = run.starting && run.streaming;
  }
  if (flush) flush_sources(run.capture->pipeline());
}

void start(ScreenCaptureRun& run) {
  {
    std::lock_guard lock(run.mutex);
    if (run.stop) return;
    run.starting = true;
  }
  // A failure shows in the pipeline's own state, which the frame looks at.
  gst_element_set_state(run.capture->pipeline(), GST_STATE_PLAYING);
  std::lock_guard lock(run.mutex);
  run.starting = false;
}

// Starts and lets go of captures in the order asked. Once closing, the captures still to start
// are left to their owners and only the ones let go are stopped.
void serve(std::shared_ptr<ScreenCaptureQueue> queue) {
  std::unique_lock lock(queue->mutex);
  for (;;) {
    queue->told.wait(lock, [&] { return !queue->jobs.empty() || queue->closing; });
    if (queue->jobs.empty()) return;
    detail::ScreenCaptureJob job = std::move(queue->jobs.front());
    queue->jobs.pop_front();
    const bool starting = job.start && !queue->closing;
    if (starting) queue->current = job.run;
    lock.unlock();
    if (starting) start(*job.run);
    job.run.reset();  // for a capture let go, the last hold: it stops here
    lock.lock();
    queue->current.reset();
  }
}

void post(ScreenCaptureQueue& queue, detail::ScreenCaptureJob job) {
  {
    std::lock_guard lock(queue.mutex);
    queue.jobs.push_back(std::move(job));
  }
  queue.told.notify_one();
}

}  // namespace

namespace detail {

ScreenCaptureRun::~ScreenCaptureRun() {
  if (!capture) return;
  gst_element_set_state(capture->pipeline(), GST_STATE_NULL);
  // Nothing streams any more; the bus may outlive this run.
  std::unique_ptr<GstBus, GstObjectUnref> bus(gst_element_get_bus(capture->pipeline()));
  if (bus) gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

}  // namespace detail

ScreenCaptureThread::~ScreenCaptureThread() {
  if (!queue_) return;
  std::shared_ptr<ScreenCaptureRun> current;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->closing = true;
    current = queue_->current;
  }
  queue_->told.notify_one();
  if (current) interrupt(*current);
  thread_.join();
}

ScreenCapturePipeline ScreenCaptureThread::start(CapturePipeline parsed) {
  if (!queue_) {
    queue_ = std::make_shared<ScreenCaptureQueue>();
    thread_ = std::thread(serve, queue_);
  }
  auto run = std::make_shared<ScreenCaptureRun>(std::move(parsed));
  std::unique_ptr<GstBus, GstObjectUnref> bus(gst_element_get_bus(run->capture->pipeline()));
  gst_bus_set_sync_handler(bus.get(), on_bus_message, run.get(), nullptr);
  post(*queue_, {run, true});
  return ScreenCapturePipeline(queue_, std::move(run));
}

ScreenCapturePipeline::ScreenCapturePipeline(std::shared_ptr<detail::ScreenCaptureQueue> queue,
                                             std::shared_ptr<detail::ScreenCaptureRun> run)
    : queue_(std::move(queue)), run_(std::move(run)) {}

ScreenCapturePipeline::ScreenCapturePipeline(ScreenCapturePipeline&&) noexcept = default;
ScreenCapturePipeline& ScreenCapturePipeline::operator=(ScreenCapturePipeline&& other) noexcept {
  ScreenCapturePipeline old(std::move(*this));
  queue_ = std::move(other.queue_);
  run_ = std::move(other.run_);
  return *this;
}

ScreenCapturePipeline::~ScreenCapturePipeline() {
  if (!run_) return;
  interrupt(*run_);
  std::unique_lock lock(queue_->mutex);
  if (queue_->closing) return;  // the thread is gone: the last hold, maybe this one, stops it
  queue_->jobs.push_back({std::move(run_), false});
  lock.unlock();
  queue_->told.notify_one();
}

CapturePipeline& ScreenCapturePipeline::capture() {
  return *run_->capture;
}

std::optional<ScreenCapturePipeline> open_screen_capture(ScreenCaptureThread& thread,
                                                         const PipelineDescriptions& table,
                                                         std::uint32_t node, std::uint32_t width,
                                                         std::uint32_t height) {
  auto parsed = parse_capture(screen_description(table, node, width, height));
  if (!parsed) return std::nullopt;
  return thread.start(std::move(*parsed));
}

}  // namespace chat::audio
