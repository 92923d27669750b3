#pragma once
// GStreamer's start and the chime state the window keeps from it.

#include "audio/pipeline_descriptions.hpp"

namespace chat::audio {

struct ChimeState {
  bool chimes_enabled = false;          // GStreamer started when the window was built
  ChimeCue chime_cue = ChimeCue::None;  // the last chime asked for; recorded, not read
};

// Starts GStreamer (once per process; later calls only answer). Never fails outward.
ChimeState init_gstreamer();
// Whether GStreamer has been started.
bool gst_ready();
// Starts GStreamer if needed; false when it cannot start.
bool ensure_gstreamer();

}  // namespace chat::audio
