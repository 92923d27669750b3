/*
 * Runs the local call's controls against a CallRig, where each dispatched action lands in the real
 * document through the action road, and checks three results together: the actions dispatched, the
 * participant record they leave, and what the recording backend was asked to publish, subscribe or
 * connect. Join, switching calls, leave, the mute, deafen and camera toggles, a pending leave and
 * peer connection are covered, along with what is refused without write permission and which flags
 * carry over into the next call.
 */
#include "media/local_call.hpp"

#include <gtest/gtest.h>

#include "call_test_support.hpp"

namespace chat::media {
namespace {

using A = actions::ChatAction;
using testing::CallRig;

// Builds the call state the local user "u_me" publishes; talking is always the opposite of muted.
A state(std::string channel, bool muted, bool deafened, bool audio_only = false) {
  return {A::SetCallState{.channel = std::move(channel),
                          .user = "u_me",
                          .talking = !muted,
                          .muted = muted,
                          .deafened = deafened,
                          .audio_only = audio_only}};
}

std::vector<A> join_actions(const std::string& channel) {
  return {{A::JoinCall{.channel = channel, .user = "u_me"}},
          {A::SetCallTicket{.channel = channel, .user = "u_me", .ticket = "sim://local"}},
          state(channel, false, false)};
}

TEST(LocalCall, JoiningAnotherChannelLeavesTheOldCallFirst) {
  CallRig rig;
  auto ctx = rig.context();
  join_voice_channel(rig.call, ctx, "v_a");
  EXPECT_EQ(rig.dispatched, join_actions("v_a"));
  EXPECT_TRUE(rig.participant("v_a", "u_me"));

  rig.dispatched.clear();
  // Setting these before the switch shows that joining another call resets them too, not only
  // in_call and channel_id.
  rig.call.expanded = true;
  rig.call.sharing = true;
  rig.call.surface_flags = {true, true, true};
  rig.redraw_requested = false;
  join_voice_channel(rig.call, ctx, "v_b");
  std::vector<A> expected{{A::LeaveCall{.channel = "v_a", .user = "u_me"}}};
  for (auto& action : join_actions("v_b")) expected.push_back(action);
  EXPECT_EQ(rig.dispatched, expected);

  EXPECT_FALSE(rig.participant("v_a", "u_me")) << "the old call's record is gone";
  auto me = rig.participant("v_b", "u_me");
  ASSERT_TRUE(me);
  EXPECT_EQ(me->ticket, "sim://local");
  EXPECT_TRUE(me->talking);
  EXPECT_TRUE(rig.call.in_call);
  EXPECT_EQ(rig.call.channel_id, "v_b");
  EXPECT_FALSE(rig.call.expanded);
  EXPECT_FALSE(rig.call.sharing);
  EXPECT_EQ(rig.call.surface_flags, (std::array<bool, 3>{}));
  EXPECT_TRUE(rig.backend->is_published(MediaKind::Microphone));
  EXPECT_EQ(rig.chimes.chime_cue, audio::ChimeCue::Join);
  EXPECT_TRUE(rig.redraw_requested);

  rig.dispatched.clear();
  // Joining the channel already joined dispatches the whole join again, but no LeaveCall.
  join_voice_channel(rig.call, ctx, "v_b");
  EXPECT_EQ(rig.dispatched, join_actions("v_b")) << "the same call again: no leave";
}

// Controls applied in a call, and the call state each one publishes.
struct ControlCase {
  const char* name;
  // Applied in order to the same open call.
  std::vector<void (*)(LocalCall&, CallContext&)> controls;
  // The SetCallState actions expected, one per control.
  std::vector<A> published;
  bool muted, deafened, audio_only;
};

TEST(LocalCall, ControlsKeepDeafenedUsersMutedAndPublishEachChange) {
  // Deafening always mutes, undeafening leaves the mute on, and unmuting a deafened user also
  // undeafens.
  const std::vector<ControlCase> cases{
      {"deafen while unmuted, then unmute",
       {toggle_deafen, toggle_mute},
       {state("v1", true, true), state("v1", false, false)},
       false,
       false,
       false},
      {"undeafening leaves the user muted",
       {toggle_deafen, toggle_deafen},
       {state("v1", true, true), state("v1", true, false)},
       true,
       false,
       false},
      {"mute, then deafen, then unmute",
       {toggle_mute, toggle_deafen, toggle_mute},
       {state("v1", true, false), state("v1", true, true), state("v1", false, false)},
       false,
       false,
       false},
      {"camera off and on",
       {toggle_audio_only, toggle_audio_only},
       {state("v1", false, false, true), state("v1", false, false, false)},
       false,
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallRig rig;
    auto ctx = rig.context();
    join_voice_channel(rig.call, ctx, "v1");
    // Drops the join's three actions so only the controls' dispatches are compared.
    rig.dispatched.clear();
    for (auto control : c.controls) control(rig.call, ctx);
    EXPECT_EQ(rig.dispatched, c.published);
    EXPECT_EQ(rig.call.muted, c.muted);
    EXPECT_EQ(rig.call.deafened, c.deafened);
    EXPECT_EQ(rig.call.audio_only, c.audio_only);
    auto me = rig.participant("v1", "u_me");
    ASSERT_TRUE(me);
    EXPECT_EQ(me->muted, c.muted);
    EXPECT_EQ(me->deafened, c.deafened);
    EXPECT_EQ(me->talking, !c.muted);
  }
}

TEST(LocalCall, MutedAndCameraOffCarryOverToTheNextCallButDeafenedDoesNot) {
  CallRig rig;
  auto ctx = rig.context();
  join_voice_channel(rig.call, ctx, "v1");
  // Deafening from fresh flags also mutes, so the call is left muted, deafened and camera off.
  toggle_deafen(rig.call, ctx);  // muted and deafened
  toggle_audio_only(rig.call, ctx);
  toggle_participants(rig.call);
  leave_call(rig.call, ctx);
  rig.dispatched.clear();

  join_voice_channel(rig.call, ctx, "v2");
  ASSERT_EQ(rig.dispatched.size(), 3u);
  EXPECT_EQ(rig.dispatched[2], state("v2", true, false, true)) << "talking false on the join";
  EXPECT_TRUE(rig.call.muted);
  EXPECT_FALSE(rig.call.deafened);
  EXPECT_TRUE(rig.call.audio_only);
  // One toggle on a fresh rig leaves participants_expanded false, and leaving and rejoining does
  // not set it back.
  EXPECT_FALSE(rig.call.participants_expanded);
}

TEST(LocalCall, WithoutWritePermissionNothingIsJoinedOrPublished) {
  CallRig rig;
  // Comment access is below what joining needs, so the join is refused outright.
  rig.permissions = vesk_ui::PermissionContext::up_to(vesk_ui::AccessLevel::Comment);
  auto ctx = rig.context();
  join_voice_channel(rig.call, ctx, "v1");
  EXPECT_FALSE(rig.call.in_call);
  // Forcing the call open shows the toggles are refused for lack of permission, not for want of a
  // call.
  rig.call.in_call = true;  // a call restored from elsewhere, say
  rig.call.channel_id = "v1";
  for (auto control : {toggle_mute, toggle_deafen, toggle_audio_only}) control(rig.call, ctx);
  EXPECT_TRUE(rig.dispatched.empty());
  EXPECT_FALSE(rig.call.muted || rig.call.deafened || rig.call.audio_only);
  EXPECT_TRUE(rig.backend->published().empty());
  EXPECT_EQ(rig.chimes.chime_cue, audio::ChimeCue::None);

  // These need no permission.
  toggle_participants(rig.call);
  EXPECT_FALSE(rig.call.participants_expanded);
  toggle_expanded(rig.call, rig.redraw_requested);
  EXPECT_TRUE(rig.call.expanded);
  EXPECT_TRUE(rig.redraw_requested);
}

TEST(LocalCall, FlagsToggleOutsideACallWithoutPublishing) {
  CallRig rig;
  auto ctx = rig.context();
  // Outside a call the toggles change only the local flags; there is no channel to publish to.
  toggle_deafen(rig.call, ctx);
  toggle_audio_only(rig.call, ctx);
  EXPECT_TRUE(rig.call.muted && rig.call.deafened && rig.call.audio_only);
  publish_screen_share_state(rig.call, ctx);
  EXPECT_TRUE(connect_call_peers(rig.call, ctx).empty());
  EXPECT_TRUE(rig.dispatched.empty());
}

TEST(LocalCall, LeavingDispatchesUnpublishesTheMicrophoneResetsAndChimes) {
  CallRig rig;
  auto ctx = rig.context();
  join_voice_channel(rig.call, ctx, "v1");
  toggle_mute(rig.call, ctx);
  rig.call.sharing = true;
  rig.call.expanded = true;
  rig.dispatched.clear();
  rig.redraw_requested = false;

  leave_call(rig.call, ctx);
  EXPECT_EQ(rig.dispatched, (std::vector<A>{{A::LeaveCall{.channel = "v1", .user = "u_me"}}}));
  EXPECT_FALSE(rig.participant("v1", "u_me"));
  EXPECT_FALSE(rig.backend->is_published(MediaKind::Microphone));
  EXPECT_FALSE(rig.call.in_call || rig.call.expanded || rig.call.sharing);
  EXPECT_EQ(rig.call.channel_id, "v1") << "kept";
  EXPECT_TRUE(rig.call.muted) << "kept";
  EXPECT_EQ(rig.chimes.chime_cue, audio::ChimeCue::Leave);
  EXPECT_TRUE(rig.redraw_requested);

  rig.dispatched.clear();
  leave_call(rig.call, ctx);
  EXPECT_TRUE(rig.dispatched.empty()) << "only in a call";
}

TEST(LocalCall, APendingLeaveIsTakenAndLeavesWithoutAChime) {
  CallRig rig;
  auto ctx = rig.context();
  std::optional<std::string> pending = "handoff-1";
  take_pending_leave(rig.call, ctx, pending);
  EXPECT_FALSE(pending) << "taken even out of a call";
  EXPECT_TRUE(rig.dispatched.empty());

  join_voice_channel(rig.call, ctx, "v1");
  // Camera and screen are published straight to the backend, so the check below shows a pending
  // leave unpublishes every kind, not just the microphone.
  rig.backend->publish_kind(MediaKind::Camera);
  rig.backend->publish_kind(MediaKind::ScreenSharing);
  // Cleared so a chime from this leave would show.
  rig.chimes.chime_cue = audio::ChimeCue::None;
  rig.dispatched.clear();
  pending = "handoff-2";
  take_pending_leave(rig.call, ctx, pending);
  EXPECT_FALSE(pending);
  EXPECT_EQ(rig.dispatched, (std::vector<A>{{A::LeaveCall{.channel = "v1", .user = "u_me"}}}));
  EXPECT_TRUE(rig.backend->published().empty());
  EXPECT_FALSE(rig.call.in_call);
  EXPECT_EQ(rig.chimes.chime_cue, audio::ChimeCue::None);

  rig.dispatched.clear();
  take_pending_leave(rig.call, ctx, pending);
  EXPECT_TRUE(rig.dispatched.empty()) << "no request, nothing";
}

TEST(LocalCall, PeersWithATicketAreConnectedAndSubscribedInParticipantOrder) {
  CallRig rig;
  rig.add_participant("v1", "u_d", "ticket-d");
  rig.add_participant("v1", "u_c");  // no ticket yet
  rig.add_participant("v1", "u_b", "ticket-b");
  doc::set_call_state(rig.doc, "v1", "u_d", true, false, false, false);  // talking sorts first
  auto ctx = rig.context();
  // Only u_d and u_b have tickets, so u_c is skipped and the local user's own ticket is not
  // connected; each connected peer is subscribed for its microphone only.
  join_voice_channel(rig.call, ctx, "v1");
  EXPECT_EQ(rig.backend->connected, (std::vector<std::string>{"ticket-d", "ticket-b"}));
  const auto& subscriptions = rig.backend->book.subscriptions;
  EXPECT_EQ(subscriptions, (std::vector<std::pair<std::string, MediaKind>>{
                               {"u_d", MediaKind::Microphone}, {"u_b", MediaKind::Microphone}}));

  // Returns all four participants with the talking u_d first and hands both tickets to the backend
  // again, so connected grows from 2 to 4.
  const auto participants = connect_call_peers(rig.call, ctx);
  ASSERT_EQ(participants.size(), 4u);
  EXPECT_EQ(participants[0].user, "u_d");
  EXPECT_EQ(rig.backend->connected.size(), 4u) << "every call hands the tickets again";
}

}  // namespace
}  // namespace chat::media
