#include "audio/gst_runtime.hpp"

#include "audio/gst_handles.hpp"

namespace chat::audio {

bool ensure_gstreamer() {
  if (gst_is_initialized()) return true;
  GError* error = nullptr;
  const bool ok = gst_init_check(nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

bool gst_ready() {
  return gst_is_initialized();
}

ChimeState init_gstreamer() {
  return {.chimes_enabled = ensure_gstreamer(), .chime_cue = ChimeCue::None};
}

GstElementPtr parse_pipeline(const char* description) {
  GError* error = nullptr;
  GstElement* element = gst_parse_launch(description, &error);
  if (!element) {
    if (error) g_error_free(error);
    return nullptr;
  }
  // A floating reference from the parser becomes ours.
  GstElementPtr owned(GST_ELEMENT(gst_object_ref_sink(element)));
  // The parser also hands back half-built pipelines with an error beside them.
  if (error) {
    g_error_free(error);
    return nullptr;
  }
  if (!GST_IS_PIPELINE(owned.get())) return nullptr;
  return owned;
}

}  // namespace chat::audio
