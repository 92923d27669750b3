// Escape's order, the call control under the pointer, and the focus ring's controls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/draw/focus_ring.hpp"
#include "app/panes/context_menus.hpp"
#include "composer_test_support.hpp"
#include "drawn_window_fixture.hpp"

namespace chat::app {
namespace {

using testing::ComposerFixture;
using vesk_ui::NamedKey;

TEST(EscapeChain, ClosesTheInnermostThingOpenOnePressAtATime) {
  // Each Escape below closes exactly one layer, in this order: menu, picker, emoji picker, edit
  // history, expanded call, open thread. After each press the next layer is checked to show it is
  // still open.
  ComposerFixture f;
  f.open_thread("m_ann1");
  f.app->call.expanded = true;
  open_context_menu(*f.app, {MenuTarget::Kind::Workspace, "w"}, {6}, 10, 10, {0, 0, 800, 600});

  f.app->picker_open = true;
  f.app->emoji_picker_open = true;
  f.app->emoji_target = "m_ann1";
  f.app->history_target = "m_ann2";

  f.key(NamedKey::Escape);  // the menu takes it first
  EXPECT_FALSE(f.app->context_menu.has_value());
  EXPECT_TRUE(f.app->picker_open);

  f.key(NamedKey::Escape);
  EXPECT_FALSE(f.app->picker_open);
  EXPECT_TRUE(f.app->emoji_picker_open);
  f.key(NamedKey::Escape);
  EXPECT_FALSE(f.app->emoji_picker_open);
  // Closing the emoji picker also forgets which message it targeted.
  EXPECT_FALSE(f.app->emoji_target.has_value());
  EXPECT_TRUE(f.app->history_target.has_value());
  f.key(NamedKey::Escape);
  EXPECT_FALSE(f.app->history_target.has_value());
  EXPECT_TRUE(f.app->call.expanded);
  EXPECT_TRUE(f.app->open_thread.has_value());

  // Reset first, so the assertion below shows that collapsing the call asked for a new frame.
  f.app->redraw_requested = false;
  f.key(NamedKey::Escape);
  EXPECT_FALSE(f.app->call.expanded);
  EXPECT_TRUE(f.app->redraw_requested);
  EXPECT_TRUE(f.app->open_thread.has_value());

  f.key(NamedKey::Escape);
  EXPECT_FALSE(f.app->open_thread.has_value());
  // Closing the thread sends composer focus back to the main composer.
  EXPECT_EQ(f.app->composer_focus, ComposerFocus::Main);
  // Nothing left to close: the composer keeps what it had.
  f.key(NamedKey::Escape);
  EXPECT_EQ(f.app->composer.text(), "");
}

TEST(HoveredControl, FollowsTheCallControlUnderThePointerOnly) {
  ComposerFixture f;
  // Send covers all three call regions. The call regions are pushed later, so they win where they
  // overlap it.
  push_hit_region(f.app->hit_regions, {0, 0, 100, 100}, hit::Send{});
  push_hit_region(f.app->hit_regions, {10, 10, 40, 40}, hit::CallMute{});
  push_hit_region(f.app->hit_regions, {50, 10, 80, 40}, hit::CallLeave{});
  push_hit_region(f.app->hit_regions, {10, 50, 40, 80}, hit::CallParticipantsToggle{});
  struct Step {
    vesk_ui::Point at;
    std::optional<HitTarget> hovered;
    bool redraw;
  };
  // A redraw is expected only when hovered_control changes. 25,25 stays on mute, and 500,500
  // follows 90,90, where it was already empty.
  const std::vector<Step> steps = {
      {{20, 20}, hit::CallMute{}, true},
      {{25, 25}, hit::CallMute{}, false},  // the same control: no new frame
      {{60, 20}, hit::CallLeave{}, true},
      {{20, 60}, hit::CallParticipantsToggle{}, true},
      {{90, 90}, std::nullopt, true},  // Send is no call control
      {{500, 500}, std::nullopt, false},
  };
  for (const Step& s : steps) {
    // Reset per step, so each row checks only whether that single move requested a redraw.
    f.app->redraw_requested = false;
    f.event(vesk_ui::PointerMoved{s.at.x, s.at.y});
    EXPECT_EQ(f.app->hovered_control, s.hovered) << s.at.x << "," << s.at.y;
    EXPECT_EQ(f.app->redraw_requested, s.redraw) << s.at.x << "," << s.at.y;
  }
}

TEST(FocusRing, ControlsAreTheLabelledRegionsFirstOfEachId) {
  const auto app = testing::interactive_app();
  std::vector<HitRegion> regions;
  push_hit_region(regions, {0, 0, 800, 600}, hit::Dismiss{});
  push_hit_region(regions, {0, 0, 10, 10}, hit::Channel{"c_1"});
  push_hit_region(regions, {0, 10, 10, 20}, hit::MessageMenu{"m_1"});
  push_hit_region(regions, {5, 5, 15, 15}, hit::Channel{"c_1"});
  push_hit_region(regions, {0, 20, 10, 30}, hit::FocusMain{});
  push_hit_region(regions, {0, 30, 10, 40}, hit::CallDragHandle{});
  // The Dismiss, MessageMenu and CallDragHandle regions give no control, and the second c_1 region
  // is dropped as a duplicate. That leaves two controls, in push order.
  const std::vector<FocusControl> controls =
      dedupe_focus_controls(collect_focus_controls(*app, regions));
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].id, "chat.channel:c_1");
  EXPECT_EQ(controls[0].rect.x0, 0);  // the first of the two
  EXPECT_EQ(controls[1].id, "chat.composer");
}

TEST(FocusRing, TabReachesTheSidebarAndAFocusBeyondTheFrameIsDropped) {
  testing::DrawnWindow w;
  testing::workspace(w.doc(), "w", "Work");
  doc::put_channel(w.doc(), "c_one", "w", "", "one", "", doc::ChannelKind::Text, 0);
  doc::put_channel(w.doc(), "c_two", "w", "", "two", "", doc::ChannelKind::Text, 1);
  w.app->view.current_workspace = "w";
  w.render();
  // Tab through the frame's controls to the second conversation and open it with Enter.
  const std::vector<FocusControl> controls =
      dedupe_focus_controls(collect_focus_controls(*w.app, w.app->hit_regions));
  // Bounding presses by the control count makes the loop end even if c_two is never focused.
  std::size_t presses = 0;
  while (presses < controls.size() &&
         !(w.app->access_focus && controls[*w.app->access_focus].id == "chat.channel:c_two")) {
    w.key(NamedKey::Tab);
    ++presses;
  }
  ASSERT_TRUE(w.app->access_focus.has_value());
  w.render();  // the ring is drawn where the focus is
  EXPECT_TRUE(w.app->access_focus.has_value());
  w.key(NamedKey::Enter);
  EXPECT_EQ(w.app->view.current_conversation, "c_two");

  // An index past the last control names nothing, and the next render clears it instead of keeping
  // it.
  w.app->access_focus = controls.size() + 5;
  w.render();
  EXPECT_FALSE(w.app->access_focus.has_value());
}

}  // namespace
}  // namespace chat::app
