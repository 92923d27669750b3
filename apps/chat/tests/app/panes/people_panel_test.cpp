// The people panel: its order, its lines, and a workspace with more people than fit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/draw/window_layout.hpp"
#include "app/panes/people_rows.hpp"
#include "doc/call_writers.hpp"
#include "doc/message_writers.hpp"
#include "drawn_window_fixture.hpp"

namespace chat::app {
namespace {

using testing::DrawnWindow;
using S = doc::PresenceStatus;

// A call participant with only its user set, which is all these tests vary.
doc::CallParticipant in_call(std::string user) {
  doc::CallParticipant p;
  p.user = std::move(user);
  return p;
}

// Builds a doc::Person positionally; the third and fourth values are the same for everyone, so
// people differ only by id, name, agent flag and status.
doc::Person person(std::string id, std::string name, S status, bool agent = false) {
  return {std::move(id), std::move(name), "PP", 1, agent, status};
}

// Ids in the order people_rows returns them, the order the panel lists them in.
std::vector<std::string> order_of(const ChatApp& app) {
  std::vector<std::string> ids;
  for (const PeopleRow& row : people_rows(app)) ids.push_back(row.person.id);
  return ids;
}

TEST(PeoplePanel, InVoiceFirstThenByPresenceThenByNameBytes) {
  struct Case {
    const char* what;
    std::vector<doc::Person> people;
    std::vector<std::string> in_voice;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a person in voice comes before an online one, whatever their presence",
       {person("on", "Alma", S::Online), person("voice", "Zed", S::Offline)},
       {"voice"},
       {"voice", "on"}},
      {"presence ranks online, idle, do not disturb, offline",
       {person("off", "A", S::Offline), person("dnd", "B", S::Dnd), person("idle", "C", S::Idle),
        person("on", "D", S::Online)},
       {},
       {"on", "idle", "dnd", "off"}},
      {"upper-case names sort before lower-case ones",
       {person("low", "anna", S::Offline), person("up", "Zora", S::Offline)},
       {},
       {"up", "low"}},
      {"equal rows keep the view's order",
       {person("first", "Same", S::Idle), person("second", "Same", S::Idle)},
       {},
       {"first", "second"}},
  };
  // Each case starts from a fresh app. In-voice people are put under c_voice, a call id that
  // matches no conversation in the view, yet they still rank first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto app = testing::interactive_app();
    app->view.workspace_people = c.people;
    for (const std::string& id : c.in_voice)
      app->call_participants["c_voice"].push_back(in_call(id));
    // Names compare by bytes, so "Zora" (Z is 0x5A) sorts before "anna" (a is 0x61).
    EXPECT_EQ(order_of(*app), c.expected);
  }
}

TEST(PeoplePanel, LinesNameTheLocalUserAgentsAndTheVoiceConversation) {
  auto app = testing::interactive_app();
  doc::Channel huddle;
  huddle.id = "c_huddle";
  huddle.name = "Huddle";
  huddle.kind = doc::ChannelKind::Voice;
  app->view.conversations.push_back(huddle);
  app->view.workspace_people = {person("u_local", "Lee", S::Online),
                                person("u_bot", "Helper", S::Online, true),
                                person("u_far", "Far", S::Idle), person("u_dnd", "Dee", S::Dnd)};
  app->call_participants["c_huddle"].push_back(in_call("u_bot"));
  // u_far is in a call whose id matches no conversation, so its status line shows the raw id
  // c_gone instead of a name.
  app->call_participants["c_gone"].push_back(in_call("u_far"));
  struct Line {
    std::string id, name, status;
  };
  // Both in-voice people come first, Far before Helper by name, then Lee online ahead of Dee on
  // do-not-disturb. Lee is marked "(you)" as the app's local person, and Helper is marked
  // "(agent)" because of the agent flag.
  const std::vector<Line> expected = {{"u_far", "Far", "🔊 In voice · c_gone"},
                                      {"u_bot", "Helper (agent)", "🔊 In voice · Huddle"},
                                      {"u_local", "Lee (you)", "Online"},
                                      {"u_dnd", "Dee", "Do not disturb"}};
  const std::vector<PeopleRow> rows = people_rows(*app);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].person.id, expected[i].id);
    EXPECT_EQ(people_name_line(*app, rows[i].person), expected[i].name);
    EXPECT_EQ(people_status_line(rows[i]), expected[i].status);
  }
}

TEST(PeoplePanel, TwoHundredPeopleDrawOnlyWhatFitsAndOnlyTheCloseButtonIsHit) {
  DrawnWindow w;
  testing::workspace(w.doc(), "w", "Work");
  doc::put_channel(w.doc(), "c_main", "w", "", "main", "", doc::ChannelKind::Text, 0);
  // 200 posters, each with a name over 200 characters, and presences cycling through the four
  // statuses by i % 4.
  for (int i = 0; i < 200; ++i) {
    const std::string id = "u_" + std::to_string(i);
    doc::put_person(w.doc(), id, "Person " + std::to_string(i) + std::string(200, 'x'), "P", i,
                    static_cast<S>(i % 4));
    doc::NewMessage m;
    m.author = id;
    m.ts = 1782400000 + i;
    m.text = "hi";
    doc::insert_message_with_new_id(w.doc(), "c_main", m);
  }
  w.app->view.current_workspace = "w";
  // Forces the details pane open; the second render lets it finish opening before its rect is
  // measured.
  w.app->details_anim.user_override = true;
  w.render();
  w.render();  // the pane has settled
  EXPECT_EQ(w.app->view.workspace_people.size(), 201u);
  const Rect pane = details_rect(*w.app);
  std::vector<HitRegion> inside;
  for (const HitRegion& r : w.app->hit_regions) {
    // Only regions wholly inside the details pane are kept. The single one allowed is the flap
    // toggle, so none of the people rows, however many or long, leave a hit region.
    if (r.x0 >= pane.x0 && r.x1 <= pane.x1) inside.push_back(r);
  }
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].target, HitTarget{hit::ToggleRightFlap{}});
}

}  // namespace
}  // namespace chat::app
