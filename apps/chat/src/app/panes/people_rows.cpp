/*
 * Builds the people panel's rows. Each workspace person is paired with the name of a voice
 * conversation they are in, found by scanning every call's participant list. The rows are then
 * stably sorted by rank and name. The file also formats the name and status lines shown for a row.
 */
#include "app/panes/people_rows.hpp"

#include <algorithm>
#include <map>

#include "app/chat_view.hpp"

namespace chat::app {
namespace {

// Rank 0 for anyone in voice, otherwise 1 plus the presence enum's underlying value. Presence
// ranks therefore follow the values the enum holds.
int rank(const PeopleRow& row) {
  if (row.voice) return 0;
  return 1 + static_cast<int>(row.person.status);
}

std::string_view presence_label(doc::PresenceStatus status) {
  switch (status) {
    case doc::PresenceStatus::Online:
      return "Online";
    case doc::PresenceStatus::Idle:
      return "Idle";
    case doc::PresenceStatus::Dnd:
      return "Do not disturb";
    case doc::PresenceStatus::Offline:
      break;
  }
  return "Offline";
}

// Each participant's voice conversation by name. A person in several calls shows the one whose
// conversation id sorts first, so the panel does not change with the map's order.
std::map<std::string, std::pair<std::string, std::string>, std::less<>> voice_names(
    const ChatApp& app) {
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> by_user;  // id, name
  for (const auto& [conversation, participants] : app.call_participants) {
    const doc::Channel* channel = find_channel(app, conversation);
    // A conversation missing from the view shows under its id.
    const std::string& name = channel ? channel->name : conversation;
    for (const doc::CallParticipant& p : participants) {
      auto [it, added] = by_user.try_emplace(p.user, conversation, name);
      // The smallest conversation id wins. A user in both "b7" and "a2" keeps "a2" whichever one
      // the loop meets first.
      if (!added && conversation < it->second.first) it->second = {conversation, name};
    }
  }
  return by_user;
}

}  // namespace

bool people_order_less(const PeopleRow& a, const PeopleRow& b) {
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb;
  return a.person.name < b.person.name;
}

std::vector<PeopleRow> people_rows(const ChatApp& app) {
  const auto voices = voice_names(app);
  std::vector<PeopleRow> rows;
  rows.reserve(app.view.workspace_people.size());
  for (const doc::Person& p : app.view.workspace_people) {
    PeopleRow row{p, std::nullopt};
    // A person with no entry keeps voice empty and ranks by presence.
    if (auto it = voices.find(p.id); it != voices.end()) row.voice = it->second.second;
    rows.push_back(std::move(row));
  }
  // Stable, so people with the same rank and name stay in the view's order.
  std::stable_sort(rows.begin(), rows.end(), people_order_less);
  return rows;
}

std::string people_status_line(const PeopleRow& row) {
  // A voice conversation named standup gives "🔊 In voice · standup".
  if (row.voice) return "🔊 In voice · " + *row.voice;
  return std::string(presence_label(row.person.status));
}

std::string people_name_line(const ChatApp& app, const doc::Person& person) {
  // The local check comes first, so a local user who is also an agent shows "(you)".
  if (is_local_user(app, person.id)) return person.name + " (you)";
  if (person.agent) return person.name + " (agent)";
  return person.name;
}

}  // namespace chat::app
