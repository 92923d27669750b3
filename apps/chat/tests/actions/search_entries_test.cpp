/*
 * Tests chat_search_entries, which turns the view's category, conversation, workspace, message and
 * person lists into search entries. The demo test fixes the whole output order: workspaces,
 * conversations, categories, messages, then people. It also checks each entry's id, title, group,
 * subtitle, search text, time and marker, and that each entry's action opens the entry's own
 * address. The second test builds lists by hand. It checks message titles taken from attachment
 * names, the "Attachment" fallback and the 96-character cut. It also checks that a message whose
 * conversation is not listed is left out, and that a missing workspace falls back to "Workspace".
 */
#include "actions/search_entries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_test_support.hpp"

namespace chat::actions {
namespace {

using testing::view_lists;
using testing::ViewLists;

// Passes the view lists in the order chat_search_entries takes them: categories, conversations,
// workspaces, messages, people.
std::vector<ChatSearchEntry> entries_of(const ViewLists& v) {
  return chat_search_entries(v.categories, v.conversations, v.workspaces, v.messages, v.people);
}

// The expected fields of one entry, compared position by position with the output.
struct Row {
  std::string id;  // empty: a message whose id the seed made at random
  std::string title;
  std::string group;
  std::string subtitle;
  std::string search_text;  // empty: not checked here
  std::optional<std::int64_t> time = std::nullopt;
};

// The separator joining the parts of subtitles: a middle dot between single spaces.
const std::string kDot = " \u00B7 ";

TEST(ChatSearchEntries, TheDemoDocument) {
  crdt::Document doc;
  doc::seed_demo_content(doc);
  const std::string acme = "Acme Design", vesk = "Vesk Core", jam = "Weekend Jam";
  const std::string speaker = "\U0001F50A";
  // A conversation row has the group "Conversations" and no time.
  auto conversation = [&](std::string id, std::string title, std::string subtitle,
                          std::string search) {
    return Row{"chat.channel:" + id, title, "Conversations", subtitle, search};
  };
  // A message row leaves the search text unchecked and expects its timestamp as the time; an empty
  // id marks a message the seed gave a random id.
  auto message = [&](std::string id, std::string title, std::string subtitle, std::int64_t ts) {
    return Row{id.empty() ? "" : "chat.message:" + id, title, "Messages", subtitle, "", ts};
  };
  const std::string crit = kDot + "#design-crit" + kDot + acme;
  // Voice conversations are titled with the speaker sign and no "#", and their subtitle is the
  // workspace alone. Their search text joins name, empty topic and workspace by single spaces,
  // which leaves two spaces in a row, as in "Daily Standup  Acme Design". Category subtitles are
  // the workspace and "expanded".
  const std::vector<Row> expected = {
      {"chat.workspace:ws_acme", acme, "Workspaces", "Workspace", acme},
      {"chat.workspace:ws_vesk", vesk, "Workspaces", "Workspace", vesk},
      {"chat.workspace:ws_jam", jam, "Workspaces", "Workspace", jam},
      conversation("c_general", "#general", acme + kDot + "Company-wide announcements",
                   "general Company-wide announcements Acme Design"),
      conversation("c_ideas", "#ideas", jam + kDot + "weekend hacks",
                   "ideas weekend hacks Weekend Jam"),
      conversation("c_kernel", "#kernel", vesk + kDot + "bootc + immutable base",
                   "kernel bootc + immutable base Vesk Core"),
      conversation("c_standup", speaker + "Daily Standup", acme, "Daily Standup  Acme Design"),
      conversation("c_warroom", speaker + "War Room", vesk, "War Room  Vesk Core"),
      conversation("c_compositor", "#compositor", vesk + kDot + "2D clusters & sandboxing",
                   "compositor 2D clusters & sandboxing Vesk Core"),
      conversation("c_crit", "#design-crit", acme + kDot + "Share work, get sharp feedback",
                   "design-crit Share work, get sharp feedback Acme Design"),
      conversation("c_huddle", speaker + "Design Huddle", acme, "Design Huddle  Acme Design"),
      conversation("c_music", "#music", jam + kDot + "now playing",
                   "music now playing Weekend Jam"),
      conversation("c_frontend", "#frontend", acme + kDot + "ui toolkit + app shells",
                   "frontend ui toolkit + app shells Acme Design"),
      conversation("c_fssync", "#fs-sync", vesk + kDot + "iroh projection & hydration",
                   "fs-sync iroh projection & hydration Vesk Core"),
      conversation("c_random", "#random", acme + kDot + "Off-topic & watercooler",
                   "random Off-topic & watercooler Acme Design"),
      conversation("c_releases", "#releases", vesk + kDot + "ship logs",
                   "releases ship logs Vesk Core"),
      {"chat.category:cat_acme_main", "Channels", "Categories", acme + kDot + "expanded",
       "Channels Acme Design"},
      {"chat.category:cat_jam_main", "Hangout", "Categories", jam + kDot + "expanded",
       "Hangout Weekend Jam"},
      {"chat.category:cat_vesk_eng", "Engineering", "Categories", vesk + kDot + "expanded",
       "Engineering Vesk Core"},
      {"chat.category:cat_acme_voice", "Voice", "Categories", acme + kDot + "expanded",
       "Voice Acme Design"},
      {"chat.category:cat_vesk_voice", "Voice", "Categories", vesk + kDot + "expanded",
       "Voice Vesk Core"},
      message("",
              "Welcome to Acme Design on Vesk \U0001F44B Channels relate to the workspace you're "
              "standing in \u2014 switch wo",
              "Lena Fischer" + kDot + "#general" + kDot + acme, 1782464400),
      message(
          "m_open",
          "Morning! Pushed the new call overlay mock \u2014 pulling tiles into a 2x2 grid reads "
          "way calmer than ",
          "Maya Chen" + crit, 1782471840),
      message(
          "m_concept",
          "Here's the frame \u2014 the host tile keeps the live camera, everyone else collapses "
          "to chips when th",
          "Maya Chen" + crit, 1782471900),
      message("m_me1",
              "Love it. One ask: can the 'follow the host' affordance live on the host tile itself "
              "instead of t",
              "You" + crit, 1782472140),
      message("m_theme",
              "+1 \u2014 and we should read every colour from the OS theme so it matches whatever "
              "the cluster is the",
              "Jonas Berg" + crit, 1782472560),
      message("m_notes", "Dropping the transport notes here so they don't get lost.",
              "Tomas Silva" + crit, 1782473400),
      message("m_clip",
              "Screen recording of the tile-promotion motion \u2014 this is the feel I'm after:",
              "Priya Nair" + crit, 1782473760),
      message("m_stage",
              "Wired the screen-share stage \u2014 whoever presents gets a big featured tile and "
              "everyone else drops",
              "Priya Nair" + crit, 1782475140),
      message("m_me2", "That's the one. Starting a huddle to walk through the grid \u2014 jump in.",
              "You" + crit, 1782475320),
      message("", "Should the chips show a mic-level ring when someone's talking?",
              "Jonas Berg" + crit, 1782472020),
      message("", "Yeah \u2014 a thin accent ring that pulses. I'll spec the motion token.",
              "Maya Chen" + crit, 1782472080),
      message("", "Perfect, that keeps the audio-only state legible.", "You" + crit, 1782472200),
      {"chat.person:u_jonas", "Jonas Berg", "People", "Person", "Jonas Berg u_jonas"},
      {"chat.person:u_lena", "Lena Fischer", "People", "Person", "Lena Fischer u_lena"},
      {"chat.person:u_maya", "Maya Chen", "People", "Person", "Maya Chen u_maya"},
      {"chat.person:u_me", "You", "People", "Person", "You u_me"},
      {"chat.person:u_priya", "Priya Nair", "People", "Person", "Priya Nair u_priya"},
      {"chat.person:u_tomas", "Tomas Silva", "People", "Person", "Tomas Silva u_tomas"},
  };

  std::vector<ChatSearchEntry> entries = entries_of(view_lists(doc));
  // The sizes must match before the rows are walked by index.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Row& row = expected[i];
    const vesk_ui::SearchEntry& e = entries[i].entry;
    SCOPED_TRACE(row.title);
    if (row.id.empty()) {
      // Only the prefix of these ids is known, so the rest is not checked.
      EXPECT_TRUE(e.id.starts_with("chat.message:m_")) << e.id;
    } else {
      EXPECT_EQ(e.id, row.id);
    }
    EXPECT_EQ(e.title, row.title);
    EXPECT_EQ(e.group, row.group);
    EXPECT_EQ(e.subtitle, row.subtitle);
    if (!row.search_text.empty()) {
      EXPECT_EQ(entries[i].search_text, row.search_text);
    }
    // Rows other than messages expect no time, so a non-message entry that carries one fails here.
    EXPECT_EQ(e.time, row.time);
    bool marked = row.group == "Conversations" || row.group == "Messages";
    // Conversations and messages carry the same marker value, and the other groups carry none.
    EXPECT_EQ(e.marker, marked ? std::optional<std::uint8_t>(0x53) : std::nullopt);
    // The action opens the entry's own address.
    EXPECT_EQ(vesk_ui::search_action_address(e.action),
              (vesk_actions::ActionAddress{e.id, "open"}));
  }
  // A message's text: author, text and attachment name.
  EXPECT_EQ(entries[23].search_text,
            "Maya Chen Here's the frame \u2014 the host tile keeps the live camera, everyone else "
            "collapses to chips when they're audio-only. call-overlay-v3.png");
  // Index 30, a message with no attachment, keeps the joining space before the empty attachment
  // name.
  EXPECT_EQ(entries[30].search_text,
            "Jonas Berg Should the chips show a mic-level ring when someone's talking? ");
}

TEST(ChatSearchEntries, MessageTitlesAndConversationsNotInTheView) {
  // Hand-built lists hold one workspace "w" and a conversation "c" whose workspace "w_gone" is not
  // among them.
  ViewLists v;
  v.workspaces = {{"w", "Home", "", 0, 0}};
  doc::Channel listed;
  listed.id = "c";
  listed.workspace = "w_gone";
  listed.name = "talk";
  v.conversations = {listed};
  auto message = [](std::string id, std::string channel, std::string text) {
    doc::ChatMessage m;
    m.id = std::move(id);
    m.channel = std::move(channel);
    m.author = "u_x";
    m.text = std::move(text);
    return m;
  };
  std::string long_text;
  // 100 two-byte letters make 200 bytes.
  for (int i = 0; i < 100; ++i) long_text += "\u00FC";
  v.messages = {message("photo", "c", "  "), message("bare", "c", ""),
                message("long", "c", long_text), message("elsewhere", "c_unlisted", "hi")};
  v.messages[0].attachment = doc::Attachment{doc::Attachment::Image{"photo.png", "b", 2, 2}};

  std::vector<ChatSearchEntry> entries = entries_of(v);
  std::vector<std::string> ids;
  for (const ChatSearchEntry& e : entries) ids.push_back(e.entry.id);
  // The "elsewhere" message is left out because its conversation is not listed, while c stays
  // though its workspace is missing.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"chat.workspace:w", "chat.channel:c", "chat.message:photo",
                                      "chat.message:bare", "chat.message:long"}));
  EXPECT_EQ(entries[2].entry.title, "photo.png");
  // The author, the untrimmed two-space text and the file name joined by single spaces give four
  // spaces in a row.
  EXPECT_EQ(entries[2].search_text, "u_x    photo.png");
  EXPECT_EQ(entries[3].entry.title, "Attachment");
  // Titles are cut at 96 characters, here 96 two-byte letters, which is 192 bytes.
  EXPECT_EQ(entries[4].entry.title, long_text.substr(0, 96 * 2));
  // The conversation's workspace is not in the view: its name reads "Workspace".
  EXPECT_EQ(entries[1].entry.subtitle, "Workspace");
  // A message's subtitle is the author, "#" plus the conversation name, then the workspace name.
  EXPECT_EQ(entries[2].entry.subtitle, "u_x" + kDot + "#talk" + kDot + "Workspace");
}

}  // namespace
}  // namespace chat::actions
