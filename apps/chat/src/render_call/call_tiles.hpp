#pragma once
// Who the call shows: one tile per participant, the local user first, and the participant whose
// shared screen the stage features.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/records.hpp"

namespace chat::render_call {

struct CallTile {
  std::string user;
  bool speaking = false;
  bool muted = false;
  bool audio_only = false;
  bool sharing = false;
  bool operator==(const CallTile&) const = default;
};

// The local user's own call flags.
struct LocalCallFlags {
  bool muted = false;
  bool audio_only = false;
  bool sharing = false;
};

// The local user, then every cached participant of the call channel but the local user, in
// their order. The local user speaks while unmuted; the others while talking and unmuted.
std::vector<CallTile> call_tiles(std::string_view local_user, const LocalCallFlags& local,
                                 std::span<const doc::CallParticipant> participants);

// The sharer the stage features: the local user while sharing, else the first other
// participant who shares; none when nobody does.
std::optional<std::string> featured_participant(std::string_view local_user,
                                                const LocalCallFlags& local,
                                                std::span<const doc::CallParticipant> participants);

}  // namespace chat::render_call
