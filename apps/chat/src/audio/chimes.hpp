#pragma once
// The short test-tone chimes of joining and leaving a call. A chime belongs to nobody once it
// starts: it ends after its eight buffers, and a stopper thread sets it to NULL after 260 ms.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "audio/gst_handles.hpp"

#include "audio/gst_runtime.hpp"
#include "audio/pipeline_descriptions.hpp"

namespace chat::audio {

inline constexpr std::chrono::milliseconds kChimeLength{260};

// Looks at a started chime without keeping it alive.
class ChimeWatch {
 public:
  ChimeWatch();
  ChimeWatch(ChimeWatch&&) noexcept;
  ChimeWatch& operator=(ChimeWatch&&) noexcept;
  ~ChimeWatch();
  explicit ChimeWatch(GstElement* pipeline);

  // True once the chime's pipeline has been stopped and released.
  bool finished() const;

 private:
  std::unique_ptr<GWeakRef> ref_;
};

// Starts the chime description and its stopper; none when it does not parse.
std::optional<ChimeWatch> start_chime(const std::string& description);

// Nothing when not enabled; a chime that cannot be built is not played.
void play_chime(bool enabled, ChimeCue cue, const PipelineDescriptions& table);
// Record the cue, then play it.
void play_join_chime(ChimeState& chimes, const PipelineDescriptions& table);
void play_leave_chime(ChimeState& chimes, const PipelineDescriptions& table);

}  // namespace chat::audio
