/*
 * Reports a capture pipeline's progress without blocking. A posted bus error comes first, then a
 * failed state change; otherwise the pipeline is either PLAYING or still starting.
 */
#include "audio/capture_progress.hpp"

#include <memory>

namespace chat::audio {
namespace {

struct GstMessageUnref {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};

// The first error on the pipeline's bus; the messages before it are let go.
std::optional<std::string> posted_error(GstElement* pipeline) {
  std::unique_ptr<GstBus, GstObjectUnref> bus(gst_element_get_bus(pipeline));
  if (!bus) return std::nullopt;
  std::unique_ptr<GstMessage, GstMessageUnref> message(
      gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
  if (!message) return std::nullopt;
  GError* error = nullptr;
  gst_message_parse_error(message.get(), &error, nullptr);
  std::string text = error && error->message ? error->message : "stream error";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

CaptureProgress capture_progress(CapturePipeline& capture) {
  if (auto error = posted_error(capture.pipeline())) return CaptureFailed{std::move(*error)};
  GstState current = GST_STATE_NULL;
  GstState pending = GST_STATE_VOID_PENDING;
  const GstStateChangeReturn change =
      gst_element_get_state(capture.pipeline(), &current, &pending, 0);
  if (change == GST_STATE_CHANGE_FAILURE) return CaptureFailed{"the pipeline stopped"};
  if (current == GST_STATE_PLAYING) return CaptureRunning{};
  return CaptureStarting{};
}

}  // namespace chat::audio
