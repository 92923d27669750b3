/*
 * Starts chimes as pipelines nobody keeps. start_chime sets the pipeline playing and hands its
 * only strong reference to a detached thread, which stops and releases it after kChimeLength. The
 * caller gets a watch holding only a weak reference, and finished() turns true once that release
 * has freed the pipeline.
 */
#include "audio/chimes.hpp"

#include <thread>

#include "audio/gst_handles.hpp"

namespace chat::audio {

ChimeWatch::ChimeWatch() = default;
ChimeWatch::ChimeWatch(ChimeWatch&&) noexcept = default;
ChimeWatch& ChimeWatch::operator=(ChimeWatch&& other) noexcept {
  if (this != &other) {
    // The old weak reference is cleared before its storage is replaced, as a GWeakRef must be.
    if (ref_) g_weak_ref_clear(ref_.get());
    ref_ = std::move(other.ref_);
  }
  return *this;
}
ChimeWatch::~ChimeWatch() {
  if (ref_) g_weak_ref_clear(ref_.get());
}

ChimeWatch::ChimeWatch(GstElement* pipeline) : ref_(std::make_unique<GWeakRef>()) {
  g_weak_ref_init(ref_.get(), pipeline);
}

bool ChimeWatch::finished() const {
  if (!ref_) return true;
  // This yields a strong reference, or null once the pipeline is freed; the reference taken here
  // is dropped at once.
  gpointer pipeline = g_weak_ref_get(ref_.get());
  if (!pipeline) return true;
  gst_object_unref(pipeline);
  return false;
}

std::optional<ChimeWatch> start_chime(const std::string& description) {
  GstElementPtr pipeline = parse_pipeline(description.c_str());
  if (!pipeline) return std::nullopt;
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  ChimeWatch watch(pipeline.get());
  // The stopper owns the chime from here: released by the program at once, a playing
  // pipeline would be freed before it is heard.
  std::thread([pipeline = GstPipelinePtr(pipeline.release())]() mutable {
    std::this_thread::sleep_for(kChimeLength);
    pipeline.reset();  // to NULL, then released
  }).detach();
  return watch;
}

void play_chime(bool enabled, ChimeCue cue, const PipelineDescriptions& table) {
  if (!enabled || cue == ChimeCue::None) return;
  // The returned watch is discarded, so nothing here follows the chime.
  start_chime(chime_description(table, cue));
}

void play_join_chime(ChimeState& chimes, const PipelineDescriptions& table) {
  chimes.chime_cue = ChimeCue::Join;
  play_chime(chimes.chimes_enabled, ChimeCue::Join, table);
}

void play_leave_chime(ChimeState& chimes, const PipelineDescriptions& table) {
  chimes.chime_cue = ChimeCue::Leave;
  play_chime(chimes.chimes_enabled, ChimeCue::Leave, table);
}

}  // namespace chat::audio
