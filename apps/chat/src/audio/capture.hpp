#pragma once
// Capture pipelines (microphone, camera, screen): a running pipeline and its app sink "sink".
// The main thread drains them without waiting; the sinks keep only the newest few samples.

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/gst_handles.hpp"
#include "audio/pipeline_descriptions.hpp"

namespace chat::audio {

class CapturePipeline {
 public:
  CapturePipeline(GstPipelinePtr pipeline, GstElementPtr sink)
      : pipeline_(std::move(pipeline)), sink_(std::move(sink)) {}
  // Dropping a capture sets its pipeline to NULL.
  CapturePipeline(CapturePipeline&&) noexcept = default;
  CapturePipeline& operator=(CapturePipeline&&) noexcept = default;

  GstElement* pipeline() const { return pipeline_.get(); }
  GstElement* sink() const { return sink_.get(); }

 private:
  GstPipelinePtr pipeline_;
  GstElementPtr sink_;  // released before the pipeline stops
};

// None when GStreamer cannot start, the description does not parse or is not a pipeline, it
// has no app sink named "sink", or it does not start. None also when an automatic source found
// no device and took its test source instead: a call sends no test picture or silence as the
// user's camera or microphone.
std::optional<CapturePipeline> launch_pipeline(const std::string& description);
// The same, short of starting it: the pipeline is left in the NULL state.
std::optional<CapturePipeline> parse_capture(const std::string& description);

// Whether an automatic source of the pipeline (at READY or later, once it has chosen) found no
// device and put its test source in the device's place.
bool auto_source_stands_in(GstElement* pipeline);

// The same for the microphone description, which is only tried when GStreamer is started.
std::optional<CapturePipeline> open_microphone_capture(const PipelineDescriptions& table);
std::optional<CapturePipeline> open_camera_capture(const PipelineDescriptions& table,
                                                   std::uint32_t width, std::uint32_t height);

// Every packet waiting in the sink, oldest first, without waiting for more.
std::vector<std::vector<std::uint8_t>> drain_microphone_packets(CapturePipeline& capture);

// The bytes of the newest waiting picture (RGBA of the caps' size); older ones are dropped.
// None when no picture was waiting.
std::optional<std::vector<std::uint8_t>> pull_latest_video_frame(CapturePipeline& capture);

}  // namespace chat::audio
