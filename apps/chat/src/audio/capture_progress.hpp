#pragma once
// How far a capture pipeline has come, looked at without waiting. A live source that never
// delivers (a PipeWire node that does not exist, say) leaves its pipeline short of PLAYING
// without any error, so whoever waits for its pictures needs a deadline of its own.

#include <string>
#include <variant>

#include "audio/capture.hpp"

namespace chat::audio {

struct CaptureStarting {};  // no picture has reached the sink yet
struct CaptureRunning {};
struct CaptureFailed {
  std::string error;  // the pipeline's own error text
};
using CaptureProgress = std::variant<CaptureStarting, CaptureRunning, CaptureFailed>;

// An error the pipeline posted since the last look wins over its state.
CaptureProgress capture_progress(CapturePipeline& capture);

}  // namespace chat::audio
