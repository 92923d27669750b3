/*
 * Builds capture pipelines from launch descriptions, starts them, and pulls their app sink's
 * samples without blocking. Every launch goes through with_sink, which demands an app sink named
 * "sink" and takes ownership of the parsed pipeline. It then goes through launch_parsed, which
 * steps to READY, rejects an automatic source that fell back to a test source, and only then goes
 * to PLAYING. Draining the microphone keeps every readable packet in order. Pulling video keeps
 * only the newest readable sample and copies just that one.
 */
#include "audio/capture.hpp"

#include <gst/app/gstappsink.h>

#include <string_view>

#include "audio/gst_runtime.hpp"

namespace chat::audio {
namespace {

// Empty when the element or its factory is missing, so a test source with no parent matches
// neither automatic name.
std::string_view factory_name(GstElement* element) {
  GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
  const gchar* name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : nullptr;
  return name ? name : "";
}

std::optional<CapturePipeline> with_sink(GstElementPtr parsed) {
  if (!parsed) return std::nullopt;
  // The bin lookup returns a new reference, which this handle releases; the pipeline keeps its
  // own.
  GstElementPtr sink(gst_bin_get_by_name(GST_BIN(parsed.get()), "sink"));
  if (!sink || !GST_IS_APP_SINK(sink.get())) return std::nullopt;
  // Ownership moves to a stopping handle here, so dropping the capture later sets the pipeline to
  // NULL. On the failure paths above, the parsed handle only unrefs it.
  return CapturePipeline(GstPipelinePtr(parsed.release()), std::move(sink));
}

std::optional<CapturePipeline> launch_parsed(GstElementPtr parsed) {
  auto capture = with_sink(std::move(parsed));
  // Going to READY lets the automatic sources choose their device without streaming yet. A
  // pipeline that fails to start, or stands in for a missing device, is stopped (set to NULL)
  // as it goes.
  if (!capture ||
      gst_element_set_state(capture->pipeline(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE ||
      auto_source_stands_in(capture->pipeline()) ||
      gst_element_set_state(capture->pipeline(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    return std::nullopt;
  }
  return capture;
}

// Reads the sample's bytes; none when its buffer does not map readable.
std::optional<std::vector<std::uint8_t>> sample_bytes(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!buffer) return std::nullopt;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return std::nullopt;
  std::vector<std::uint8_t> bytes(map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
  return bytes;
}

GstSamplePtr try_pull(CapturePipeline& capture) {
  return GstSamplePtr(gst_app_sink_try_pull_sample(GST_APP_SINK(capture.sink()), 0));
}

bool maps_readable(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return false;
  gst_buffer_unmap(buffer, &map);
  return true;
}

}  // namespace

// The automatic sources fall back to a test picture or to silence.
bool auto_source_stands_in(GstElement* pipeline) {
  for (const char* test_source : {"videotestsrc", "audiotestsrc"}) {
    // Each test source found is checked for an automatic source as its parent; a test source
    // placed directly in the description does not count.
    GstIteratorPtr it(gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline), test_source));
    GValue item = G_VALUE_INIT;
    bool found = false;
    for (bool more = true; more && !found;) {
      switch (gst_iterator_next(it.get(), &item)) {
        case GST_ITERATOR_OK: {
          GstElementPtr parent(
              GST_ELEMENT(gst_object_get_parent(GST_OBJECT(g_value_get_object(&item)))));
          const std::string_view auto_name = factory_name(parent.get());
          found = auto_name == "autovideosrc" || auto_name == "autoaudiosrc";
          g_value_reset(&item);
          break;
        }
        case GST_ITERATOR_RESYNC:
          // The bin changed during the walk, so the iteration starts over.
          gst_iterator_resync(it.get());
          break;
        default:
          more = false;
          break;
      }
    }
    g_value_unset(&item);
    if (found) return true;
  }
  return false;
}

std::optional<CapturePipeline> launch_pipeline(const std::string& description) {
  if (!ensure_gstreamer()) return std::nullopt;
  return launch_parsed(parse_pipeline(description.c_str()));
}

std::optional<CapturePipeline> parse_capture(const std::string& description) {
  if (!ensure_gstreamer()) return std::nullopt;
  return with_sink(parse_pipeline(description.c_str()));
}

std::optional<CapturePipeline> open_microphone_capture(const PipelineDescriptions& table) {
  // Unlike the camera, this does not start GStreamer itself, so it fails until something else has.
  if (!gst_ready()) return std::nullopt;
  return launch_parsed(parse_pipeline(table.microphone.c_str()));
}

std::optional<CapturePipeline> open_camera_capture(const PipelineDescriptions& table,
                                                   std::uint32_t width, std::uint32_t height) {
  return launch_pipeline(camera_description(table, width, height));
}

std::vector<std::vector<std::uint8_t>> drain_microphone_packets(CapturePipeline& capture) {
  std::vector<std::vector<std::uint8_t>> packets;
  // try_pull waits zero time, so the loop stops as soon as the sink is empty; samples whose
  // buffers do not map are skipped.
  while (GstSamplePtr sample = try_pull(capture)) {
    if (auto bytes = sample_bytes(sample.get())) packets.push_back(std::move(*bytes));
  }
  return packets;
}

std::optional<std::vector<std::uint8_t>> pull_latest_video_frame(CapturePipeline& capture) {
  // Only the newest readable picture is copied; the ones before it are released unread.
  GstSamplePtr newest;
  for (GstSamplePtr sample = try_pull(capture); sample; sample = try_pull(capture)) {
    if (maps_readable(sample.get())) newest = std::move(sample);
  }
  // None both when nothing was waiting and when no waiting sample mapped readable.
  if (!newest) return std::nullopt;
  return sample_bytes(newest.get());
}

}  // namespace chat::audio
