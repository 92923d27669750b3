/*
 * Holds the default launch descriptions and fills their {w}, {h}, {node} and {f} placeholders with
 * decimal numbers. The capture descriptions end in the app sink "sink" that capture code pulls
 * from. They set drop=true, so a sink nobody reads keeps only its newest few buffers.
 */
#include "audio/pipeline_descriptions.hpp"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace chat::audio {
namespace {

std::string fill(std::string text,
                 std::initializer_list<std::pair<std::string_view, std::uint32_t>> values) {
  // Placeholders are filled in list order, each across the whole text before the next.
  for (const auto& [placeholder, value] : values) {
    const std::string digits = std::to_string(value);
    // Searching again past the inserted digits keeps a value from being rescanned; "{w}x{w}" with
    // 640 becomes "640x640" in two replacements.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + digits.size())) {
      text.replace(at, placeholder.size(), digits);
    }
  }
  return text;
}

}  // namespace

PipelineDescriptions default_pipeline_descriptions() {
  return {
      .microphone =
          "autoaudiosrc ! audioconvert ! audioresample ! "
          "audio/x-raw,rate=48000,channels=1 ! opusenc ! "
          "appsink name=sink sync=false max-buffers=8 drop=true",
      .camera =
          "autovideosrc ! videoconvert ! videoscale ! "
          "video/x-raw,format=RGBA,width={w},height={h} ! "
          "appsink name=sink sync=false max-buffers=2 drop=true",
      .screen =
          "pipewiresrc path={node} ! videoconvert ! videoscale ! "
          "video/x-raw,format=RGBA,width={w},height={h} ! "
          "appsink name=sink sync=false max-buffers=2 drop=true",
      .playback =
          "appsrc name=src is-live=true format=time ! opusdec ! audioconvert ! "
          "audioresample ! autoaudiosink",
      .chime = "audiotestsrc num-buffers=8 freq={f} volume=0.3 ! audioconvert ! autoaudiosink",
  };
}

std::string camera_description(const PipelineDescriptions& table, std::uint32_t width,
                               std::uint32_t height) {
  // A description without these placeholders passes through unchanged.
  return fill(table.camera, {{"{w}", width}, {"{h}", height}});
}

std::string screen_description(const PipelineDescriptions& table, std::uint32_t node,
                               std::uint32_t width, std::uint32_t height) {
  return fill(table.screen, {{"{node}", node}, {"{w}", width}, {"{h}", height}});
}

std::string chime_description(const PipelineDescriptions& table, ChimeCue cue) {
  // Only Leave takes the leave frequency; every other cue, None included, gets the join tone.
  return fill(table.chime, {{"{f}", cue == ChimeCue::Leave ? kLeaveChimeHz : kJoinChimeHz}});
}

}  // namespace chat::audio
