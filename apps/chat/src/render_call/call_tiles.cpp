/*
 * Builds the call's tile list and picks the featured sharer from the local user's own flags and
 * the cached participants, dropping any cached entry for the local user so that they appear once,
 * first.
 */
#include "render_call/call_tiles.hpp"

namespace chat::render_call {

std::vector<CallTile> call_tiles(std::string_view local_user, const LocalCallFlags& local,
                                 std::span<const doc::CallParticipant> participants) {
  std::vector<CallTile> tiles;
  // The extra slot is for the local user's tile, which goes in ahead of the cached participants.
  tiles.reserve(participants.size() + 1);
  tiles.push_back(
      {std::string(local_user), !local.muted, local.muted, local.audio_only, local.sharing});
  for (const doc::CallParticipant& p : participants) {
    // A cached entry for the local user would duplicate the first tile, so it is skipped here and
    // in featured_participant.
    if (p.user == local_user) continue;
    tiles.push_back({p.user, p.talking && !p.muted, p.muted, p.audio_only, p.sharing});
  }
  return tiles;
}

std::optional<std::string> featured_participant(
    std::string_view local_user, const LocalCallFlags& local,
    std::span<const doc::CallParticipant> participants) {
  if (local.sharing) return std::string(local_user);
  for (const doc::CallParticipant& p : participants)
    if (p.user != local_user && p.sharing) return p.user;
  return std::nullopt;
}

}  // namespace chat::render_call
