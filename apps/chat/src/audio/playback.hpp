#pragma once
// Playback of received Opus packets: a running pipeline fed through its app source "src".
// Playback time is the number of packets pushed times 20 ms; received timestamps are not used.

#include <cstdint>
#include <optional>
#include <span>

#include "audio/gst_handles.hpp"
#include "audio/pipeline_descriptions.hpp"

namespace chat::audio {

inline constexpr std::uint64_t kOpusPacketMillis = 20;

class AudioPlayback {
 public:
  AudioPlayback(GstPipelinePtr pipeline, GstElementPtr source)
      : pipeline_(std::move(pipeline)), source_(std::move(source)) {}
  AudioPlayback(AudioPlayback&&) noexcept = default;
  AudioPlayback& operator=(AudioPlayback&&) noexcept;
  // Ends the stream on the app source, then sets the pipeline to NULL.
  ~AudioPlayback();

  GstElement* pipeline() const { return pipeline_.get(); }
  // Milliseconds of audio pushed so far.
  std::uint64_t packet_clock() const { return packet_clock_; }

  // Ignores an empty packet; otherwise pushes it at the packet clock and advances it by 20 ms.
  void push_audio_packet(std::span<const std::uint8_t> packet);

 private:
  void end_stream();

  GstPipelinePtr pipeline_;
  GstElementPtr source_;
  std::uint64_t packet_clock_ = 0;
};

// None when GStreamer is not started, the description does not parse or is not a pipeline,
// it has no app source named "src", or it does not start.
std::optional<AudioPlayback> open_audio_playback(const PipelineDescriptions& table);

inline void push_audio_packet(AudioPlayback& playback, std::span<const std::uint8_t> packet) {
  playback.push_audio_packet(packet);
}

}  // namespace chat::audio
