/*
 * Opens the received-audio pipeline from the table's playback description and feeds it through the
 * app source "src", set to mono 48 kHz Opus with time-format buffers. Each pushed packet is
 * stamped from a running clock that grows 20 ms per packet. Move-assignment and the destructor
 * both send end-of-stream on the source before dropping the source and the pipeline.
 */
#include "audio/playback.hpp"

#include <gst/app/gstappsrc.h>

#include "audio/gst_runtime.hpp"

namespace chat::audio {

// The replaced pipeline gets its end-of-stream before this object takes the other's handles; the
// packet clock moves along with them.
AudioPlayback& AudioPlayback::operator=(AudioPlayback&& other) noexcept {
  if (this != &other) {
    end_stream();
    source_ = std::move(other.source_);
    pipeline_ = std::move(other.pipeline_);
    packet_clock_ = other.packet_clock_;
  }
  return *this;
}

AudioPlayback::~AudioPlayback() {
  end_stream();
}

void AudioPlayback::end_stream() {
  if (source_) gst_app_src_end_of_stream(GST_APP_SRC(source_.get()));
  source_.reset();
  pipeline_.reset();  // to NULL, then released
}

void AudioPlayback::push_audio_packet(std::span<const std::uint8_t> packet) {
  if (packet.empty() || !source_) return;
  GstBuffer* buffer = gst_buffer_new_memdup(packet.data(), packet.size());
  // The clock counts only pushed packets: after three packets it is 60, so the fourth plays at 60
  // ms.
  GST_BUFFER_PTS(buffer) = packet_clock_ * GST_MSECOND;
  GST_BUFFER_DURATION(buffer) = kOpusPacketMillis * GST_MSECOND;
  packet_clock_ += kOpusPacketMillis;
  // The source takes the buffer; a refused push (the pipeline stopped) changes nothing here.
  gst_app_src_push_buffer(GST_APP_SRC(source_.get()), buffer);
}

std::optional<AudioPlayback> open_audio_playback(const PipelineDescriptions& table) {
  if (!gst_ready()) return std::nullopt;
  GstElementPtr parsed = parse_pipeline(table.playback.c_str());
  if (!parsed) return std::nullopt;
  GstElementPtr source(gst_bin_get_by_name(GST_BIN(parsed.get()), "src"));
  if (!source || !GST_IS_APP_SRC(source.get())) return std::nullopt;
  GstCapsPtr caps(gst_caps_new_simple("audio/x-opus", "rate", G_TYPE_INT, 48000, "channels",
                                      G_TYPE_INT, 1, "channel-mapping-family", G_TYPE_INT, 0,
                                      nullptr));
  gst_app_src_set_caps(GST_APP_SRC(source.get()), caps.get());
  g_object_set(source.get(), "format", GST_FORMAT_TIME, nullptr);
  // A pipeline that fails to start is set back to NULL here, so the parsed handle drops a stopped
  // pipeline.
  if (gst_element_set_state(parsed.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(parsed.get(), GST_STATE_NULL);
    return std::nullopt;
  }
  return AudioPlayback(GstPipelinePtr(parsed.release()), std::move(source));
}

}  // namespace chat::audio
