/*
 * Checks call_tiles and featured_participant. call_tiles puts the local user's tile first, built
 * from the flags passed in, and follows it with the cached participants in their given order.
 * featured_participant picks whose shared screen is featured. A cached record of the local user is
 * never used for its tile.
 */
#include "render_call/call_tiles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chat::render_call {
namespace {

doc::CallParticipant participant(std::string user, bool talking, bool muted, bool audio_only,
                                 bool sharing) {
  doc::CallParticipant p;
  p.user = std::move(user);
  p.talking = talking;
  p.muted = muted;
  p.audio_only = audio_only;
  p.sharing = sharing;
  return p;
}

TEST(CallTiles, LocalUserFirstThenTheOthersAsCached) {
  const std::vector<doc::CallParticipant> cached = {
      participant("u_ana", true, false, false, false),
      participant("u_me", false, false, false, false),  // the local user's own record
      participant("u_bo", true, true, true, false),     // talking but muted: not speaking
      participant("u_cy", false, false, false, true),
  };
  // The cached u_me record is dropped, so u_me appears once, first, with muted and audio-only
  // taken from the passed flags.
  std::vector<CallTile> tiles = call_tiles("u_me", {true, true, false}, cached);
  const std::vector<CallTile> want = {
      {"u_me", false, true, true, false},
      {"u_ana", true, false, false, false},
      {"u_bo", false, true, true, false},
      {"u_cy", false, false, false, true},
  };
  EXPECT_EQ(tiles, want);
  // Unmuted, the local user counts as speaking.
  EXPECT_TRUE(call_tiles("u_me", {false, false, false}, {})[0].speaking);
}

TEST(CallTiles, TheFeaturedSharer) {
  const std::vector<doc::CallParticipant> cached = {
      participant("u_me", false, false, false, true),  // a stale record of the local user
      participant("u_ana", false, false, false, false),
      participant("u_bo", false, false, false, true),
      participant("u_cy", false, false, false, true),
  };
  struct Row {
    std::string name;
    bool local_sharing;
    std::vector<doc::CallParticipant> cached;
    std::optional<std::string> featured;
  };
  // The stale u_me record says sharing, but with local sharing off the choice passes over it to
  // u_bo, the first other sharer in cache order, ahead of u_cy.
  const std::vector<Row> rows = {
      {"the local user while sharing", true, cached, "u_me"},
      {"else the first other sharer", false, cached, "u_bo"},
      {"nobody shares", false, {cached[1]}, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(featured_participant("u_me", {false, false, row.local_sharing}, row.cached),
              row.featured)
        << row.name;
  }
}

}  // namespace
}  // namespace chat::render_call
