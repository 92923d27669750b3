/*
 * Tests three draw helpers: avatar_with_presence paints a presence dot ringed in the surface
 * colour only for codes 0 to 3; ui_text reads the English catalog and falls back to the key; and
 * reply_authors lists the distinct authors of one parent's replies in first-reply order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <vesk_ui/avatar.hpp>

#include "app/draw/avatar_presence.hpp"
#include "app/draw/color_math.hpp"
#include "app/draw/reply_authors.hpp"
#include "app/draw/ui_text.hpp"

namespace chat::app {
namespace {

using vesk_ui::Color;

TEST(AvatarWithPresence, DrawsTheDotOnlyForTheFourPresences) {
  vesk_ui::Theme theme = vesk_ui::Theme::dark();
  vesk_ui::TextRenderer text;
  const double cx = 50, cy = 50, r = 30;
  // The dot sits 0.72 r down and to the right of the centre: 50 + 21.6 gives pixel 71 on both
  // axes.
  const int dot_x = static_cast<int>(cx + 0.72 * r), dot_y = static_cast<int>(cy + 0.72 * r);
  // Ring: between the dot (0.32 r = 9.6) and its surround (11.6) on the diagonal outwards.
  const int ring_x = static_cast<int>(cx + 0.72 * r + 7.5),
            ring_y = static_cast<int>(cy + 0.72 * r + 7.5);
  struct Case {
    std::optional<PresenceCode> presence;
    std::optional<Color> dot;
  };
  // Codes 4 and 255, and a missing presence, must draw no dot at all.
  const std::vector<Case> cases = {
      {0, theme.presence_online},   {1, theme.presence_idle}, {2, theme.presence_dnd},
      {3, theme.presence_offline},  {4, std::nullopt},        {255, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    vesk_ui::Scene scene(100, 100);
    vesk_ui::Painter painter{scene, text};
    avatar_with_presence(painter, theme, "AL", 11, c.presence, cx, cy, r);
    Color fill = palette_color(theme, 11);
    std::string what = c.presence ? std::to_string(int{*c.presence}) : "none";
    // A point 4 px inside the left edge on the centre row shows the palette fill whatever the
    // presence.
    EXPECT_EQ(scene.pixel(static_cast<int>(cx - r + 4), static_cast<int>(cy)), fill) << what;
    if (c.dot) {
      // Colours are compared through to_rgb, which leaves alpha out of the comparison.
      EXPECT_EQ(scene.pixel(dot_x, dot_y).to_rgb(), c.dot->to_rgb()) << what;
      EXPECT_EQ(scene.pixel(ring_x, ring_y).to_rgb(), theme.surface.to_rgb()) << what;
    } else {
      // Exactly the bare avatar: nothing drawn around the dot's place.
      vesk_ui::Scene bare(100, 100);
      vesk_ui::Painter bare_painter{bare, text};
      vesk_ui::Avatar::draw_at(bare_painter, {cx - r, cy - r, cx + r, cy + r}, "AL", fill);
      // A 25 by 25 square around the dot's place must match, pixel for pixel, the avatar drawn on
      // its own.
      for (int y = dot_y - 12; y <= dot_y + 12; ++y)
        for (int x = dot_x - 12; x <= dot_x + 12; ++x)
          ASSERT_EQ(scene.pixel(x, y), bare.pixel(x, y)) << what << " " << x << "," << y;
    }
  }
}

TEST(UiText, CatalogHoldsTheWindowsTexts) {
  struct Case {
    const char* key;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"chat-mention-agent-tag", "agent"},
      {"chat-identity-available", "Available"},
      {"chat-identity-in-voice", "In voice"},
      {"chat-sidebar-add-category", "＋ Category"},
      {"chat-call-mute", "Mute"},
      {"chat-call-unmute", "Unmute"},
      {"chat-call-deafen", "Deafen"},
      {"chat-call-undeafen", "Undeafen"},
      {"chat-call-audio-only", "Audio only"},
      {"chat-call-share-screen", "Share screen"},
      {"chat-call-stop-sharing", "Stop sharing"},
      {"chat-call-collapse", "Collapse"},
      {"chat-call-leave", "Leave"},
      {"chat-no-such-key", "chat-no-such-key"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui_text(c.key), c.text) << c.key;
  // The English catalog holds 13 messages, one fewer than the rows above, since the last key is
  // missing.
  EXPECT_EQ(vesk_ui::parse_fluent_messages(en_us_messages()).size(), 13u);
  EXPECT_EQ(ui_catalog().locale(), "en-US");
}

// Holds only id, author and parent, which is all reply_authors is given here.
struct Message {
  std::string id;
  std::string author;
  std::optional<std::string> parent;
};

TEST(ReplyAuthors, DistinctAuthorsOfTheRepliesInMessageOrder) {
  const std::vector<Message> messages = {
      {"m1", "u_a", std::nullopt}, {"m2", "u_b", "m1"}, {"m3", "u_c", "m9"},
      {"m4", "u_a", "m1"},         {"m5", "u_b", "m1"}, {"m6", "u_d", "m1"},
      {"m7", "u_e", std::nullopt},
  };
  // m2, m4, m5 and m6 reply to m1; m5's author u_b repeats and is dropped, giving u_b, u_a, u_d.
  EXPECT_EQ(reply_authors(messages, "m1"), (std::vector<std::string>{"u_b", "u_a", "u_d"}));
  // A parent that is absent from the list still has its replies counted.
  EXPECT_EQ(reply_authors(messages, "m9"), (std::vector<std::string>{"u_c"}));
  EXPECT_TRUE(reply_authors(messages, "m7").empty());
  EXPECT_TRUE(reply_authors(std::vector<Message>{}, "m1").empty());
}

}  // namespace
}  // namespace chat::app
