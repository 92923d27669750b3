#pragma once
// The launch descriptions of every pipeline a call runs. The window holds one table; it is
// always the default one in the program, and tests put test sources and sinks in place of
// the devices. Placeholders: {w}, {h}, {node} and {f}, each an unsigned 32-bit number.

#include <cstdint>
#include <string>

namespace chat::audio {

enum class ChimeCue : std::uint8_t { Join = 0, Leave = 1, None = 2 };

struct PipelineDescriptions {
  std::string microphone;
  std::string camera;  // {w} {h}
  std::string screen;  // {node} {w} {h}
  std::string playback;
  std::string chime;  // {f}
};

PipelineDescriptions default_pipeline_descriptions();

std::string camera_description(const PipelineDescriptions& table, std::uint32_t width,
                               std::uint32_t height);
std::string screen_description(const PipelineDescriptions& table, std::uint32_t node,
                               std::uint32_t width, std::uint32_t height);
// 523 Hz for joining, 784 Hz for leaving.
std::string chime_description(const PipelineDescriptions& table, ChimeCue cue);

inline constexpr std::uint32_t kJoinChimeHz = 523;
inline constexpr std::uint32_t kLeaveChimeHz = 784;

}  // namespace chat::audio
