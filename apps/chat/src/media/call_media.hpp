#pragma once
// The media a call moves: capture and playback pipelines, the camera encoder, the screen
// sender, the frame counter and what was received from each sender. Owned by the window,
// used by the media pump, the screen share and the call panel.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <vesk_callstream/h264_decoder.hpp>
#include <vesk_callstream/h264_encoder.hpp>
#include <vesk_callstream/video_stream.hpp>
#include <vesk_ui/image.hpp>

#include "audio/capture.hpp"
#include "audio/playback.hpp"
#include "audio/screen_capture.hpp"
#include "media/device_retry.hpp"
#include "media/media_frame.hpp"
#include "media/screen_answer.hpp"

namespace chat::media {

struct SenderHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
// Per sender id, looked up by borrowed text.
template <class Value>
using SenderMap = std::unordered_map<std::string, Value, SenderHash, std::equal_to<>>;

// The last accepted sequence number of one sender, per kind.
using KindSequences = std::array<std::optional<std::uint64_t>, 3>;

struct CallMedia {
  std::optional<audio::CapturePipeline> mic_capture;
  std::optional<audio::AudioPlayback> playback;
  std::optional<audio::CapturePipeline> camera_capture;
  std::optional<vesk_callstream::H264Encoder> camera_encoder;
  // Starts and stops the screen pipelines; declared before them, so it goes after them.
  audio::ScreenCaptureThread screen_capture_thread;
  std::optional<audio::ScreenCapturePipeline> screen_capture;
  std::optional<vesk_callstream::VideoStreamSender> screen_sender;
  // The desktop's side of the shared screen, held while sharing.
  std::unique_ptr<ScreenShareSession> screen_session;
  // Numbers the frames of all three kinds; 0 when no call is active.
  std::uint64_t media_sequence = 0;
  // The call status line of the call panel.
  std::optional<std::string> media_status;
  SenderMap<vesk_callstream::H264Decoder> decoders;
  SenderMap<vesk_callstream::VideoStreamReceiver> receivers;
  SenderMap<KindSequences> frame_freshness;
  // The newest decoded picture of each sender.
  SenderMap<std::shared_ptr<const vesk_ui::Image>> camera_frames;
  SenderMap<std::shared_ptr<const vesk_ui::Image>> screen_frames;
  // The sharing state changed and must be published on the next frame.
  bool share_state_dirty = false;
  // When the microphone, the camera and the playback may be tried again after a failure.
  DeviceRetry mic_retry;
  DeviceRetry camera_retry;
  DeviceRetry playback_retry;
};

inline constexpr std::uint32_t kCameraWidth = 640;
inline constexpr std::uint32_t kCameraHeight = 480;
inline constexpr std::uint32_t kVideoFps = 30;
inline constexpr std::uint64_t kMicrophoneFrameMillis = 20;
inline constexpr std::uint64_t kVideoFrameMillis = 33;

}  // namespace chat::media
