#pragma once
// Owning handles for the GStreamer objects the pipelines hold.

#include <gst/gst.h>

#include <memory>

namespace chat::audio {

struct GstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
using GstElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;

// A running pipeline: set to NULL, then released.
struct GstPipelineStop {
  void operator()(GstElement* pipeline) const {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};
using GstPipelinePtr = std::unique_ptr<GstElement, GstPipelineStop>;

struct GstSampleUnref {
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
using GstSamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;

struct GstIteratorFree {
  void operator()(GstIterator* iterator) const { gst_iterator_free(iterator); }
};
using GstIteratorPtr = std::unique_ptr<GstIterator, GstIteratorFree>;

struct GstCapsUnref {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;

// Parses a launch description; none when it does not parse or is not a pipeline.
GstElementPtr parse_pipeline(const char* description);

}  // namespace chat::audio
