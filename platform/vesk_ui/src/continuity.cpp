/*
 * Describes the JSON form of the two realtime call records, the media facets and the control
 * intents, as field schemas. It registers a codec for each, so every struct member is written and
 * read under its own fixed key.
 */
#include "vesk_ui/continuity.hpp"

#include "json/json.hpp"
#include "json/record.hpp"

namespace vesk_ui {
namespace {

using json::field;

// The keys here are what the JSON carries, so renaming one changes the stored format.
constexpr auto facets_schema = json::record<RealtimeMediaFacets>(
    "RealtimeMediaFacets", field("microphone", &RealtimeMediaFacets::microphone),
    field("camera", &RealtimeMediaFacets::camera),
    field("screen_share", &RealtimeMediaFacets::screen_share),
    field("share_audio", &RealtimeMediaFacets::share_audio));

constexpr auto controls_schema = json::record<RealtimeControlIntent>(
    "RealtimeControlIntent", field("microphone_muted", &RealtimeControlIntent::microphone_muted),
    field("camera_muted", &RealtimeControlIntent::camera_muted),
    field("screen_share_paused", &RealtimeControlIntent::screen_share_paused),
    field("share_audio_muted", &RealtimeControlIntent::share_audio_muted));

}  // namespace
}  // namespace vesk_ui

JSON_DEFINE_CODEC(vesk_ui::RealtimeMediaFacets, vesk_ui::facets_schema)
JSON_DEFINE_CODEC(vesk_ui::RealtimeControlIntent, vesk_ui::controls_schema)
