#pragma once
// The people panel's list: the workspace's people, who is in a voice conversation first, then
// by presence, each with the name of the voice conversation they are in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat_app.hpp"

namespace chat::app {

struct PeopleRow {
  doc::Person person;
  std::optional<std::string> voice;  // the name of the voice conversation the person is in
};

// In a voice conversation first, then online, idle, do not disturb and offline; equal ranks by
// name, byte-wise.
bool people_order_less(const PeopleRow& a, const PeopleRow& b);

// The workspace's people in the panel's order (stable: equal rows keep the view's order).
std::vector<PeopleRow> people_rows(const ChatApp& app);

// The line under a person's name: the voice conversation they are in, else their presence.
std::string people_status_line(const PeopleRow& row);
// The name with "(you)" for the local user and "(agent)" for an agent.
std::string people_name_line(const ChatApp& app, const doc::Person& person);

}  // namespace chat::app
