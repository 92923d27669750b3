#pragma once
// Helpers of the resource tests: the values an encoded action stands for, actions by name, and a
// small document with one of everything a resource can be.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "actions/chat_action.hpp"
#include "actions/chat_operation.hpp"
#include "actions/encode_action.hpp"
#include "crdt/document.hpp"
#include "doc/access.hpp"
#include "doc/call_writers.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"
#include "doc/readers.hpp"
#include "doc/seeds.hpp"
#include "doc/structure_writers.hpp"
#include "json/json.hpp"
#include "vesk_actions/resource.hpp"

namespace chat::actions::testing {

inline ChatAction action_of(const vesk_actions::EncodedAction& encoded) {
  EXPECT_EQ(encoded.type_name, kChatActionType);
  auto decoded = json::decode<ChatAction>(encoded.payload_text());
  EXPECT_TRUE(decoded.ok()) << encoded.payload_text();
  return decoded.ok() ? decoded.value() : ChatAction{};
}

inline ChatOperation operation_of(const vesk_actions::EncodedAction& encoded) {
  EXPECT_EQ(encoded.type_name, kChatOperationType);
  auto decoded = json::decode<ChatOperation>(encoded.payload_text());
  EXPECT_TRUE(decoded.ok()) << encoded.payload_text();
  return decoded.ok() ? decoded.value() : ChatOperation{};
}

// What triggering the action with `value` (none: no argument) produces.
inline vesk_actions::EncodedAction trigger(const vesk_actions::ActionSpec& spec,
                                           std::optional<std::string> value = std::nullopt) {
  vesk_actions::ActionArgs args;
  if (value) args.with_text("value", *value);
  return spec.invoke(args);
}

inline std::vector<std::string> action_names(const vesk_actions::Resource& resource) {
  std::vector<std::string> names;
  for (const auto& spec : resource.actions) names.push_back(spec.name);
  return names;
}

inline std::vector<std::string> child_ids(const vesk_actions::Resource& resource) {
  std::vector<std::string> ids;
  for (const auto& child : resource.children) ids.push_back(child.id);
  return ids;
}

// Workspace "ws" (Acme) with the expanded category "cat" and the collapsed "cat_c"; text
// conversations "c1" and the archived "c2", voice conversations "v_in" (the local user "u_me"
// is in its call, muted), "v_out" (only "u_ann") and "v_live" (the local user talking, camera
// off); in "c1" the message "m1" with an image
// and two reaction groups, its pinned reply "m2" and "m3" by someone not in the document.
// People: u_me (You), u_ann (Ann Lee), u_bot (Helper, an agent).
inline crdt::Document resource_document() {
  using doc::ChannelKind;
  crdt::Document d;
  doc::seed_person(d, "u_me", "You", "YO", 0, doc::PresenceStatus::Online);
  doc::seed_person(d, "u_ann", "Ann Lee", "AL", 1, doc::PresenceStatus::Online);
  doc::seed_person(d, "u_bot", "Helper", "HE", 2, doc::PresenceStatus::Online);
  doc::put_or_stop(d, doc::ensure_map(d, doc::ensure_map(d, crdt::ROOT, "users"), "u_bot"), "agent",
                   true);
  doc::put_workspace(d, "ws", "Acme", "AC", 0, 0);
  doc::put_category(d, "cat", "ws", "Channels", 0);
  doc::put_category(d, "cat_c", "ws", "Archive", 1);
  doc::set_category_collapsed(d, "cat_c", true);
  doc::put_channel(d, "c1", "ws", "cat", "general", "news", ChannelKind::Text, 0);
  doc::put_channel(d, "c2", "ws", "cat", "old", "", ChannelKind::Text, 1);
  doc::archive_channel(d, "c2", true);
  doc::put_channel(d, "v_in", "ws", "", "Lounge", "", ChannelKind::Voice, 2);
  doc::put_channel(d, "v_out", "ws", "", "Stage", "", ChannelKind::Voice, 3);
  doc::join_call(d, "v_in", "u_me");
  doc::set_call_state(d, "v_in", "u_me", false, true, false, false);
  doc::join_call(d, "v_out", "u_ann");
  doc::put_channel(d, "v_live", "ws", "", "Studio", "", ChannelKind::Voice, 4);
  doc::join_call(d, "v_live", "u_me");
  doc::set_call_state(d, "v_live", "u_me", true, false, false, true);

  doc::NewMessage m1;
  m1.author = "u_ann";
  m1.ts = 100;
  m1.text = "  hello there  ";
  m1.attachment = doc::Attachment{doc::Attachment::Image{"photo.png", "blob1", 4, 3}};
  m1.reactions = {{"\U0001F44D", {"u_me", "u_ann"}}, {"\U0001F389", {"u_ann"}}};
  doc::insert_message(d, "c1", "m1", m1);
  doc::NewMessage m2;
  m2.author = "u_me";
  m2.ts = 110;
  m2.text = "a reply";
  m2.parent = "m1";
  doc::insert_message(d, "c1", "m2", m2);
  doc::pin_message(d, "c1", "m2", true);
  doc::NewMessage m3;
  m3.author = "u_gone";
  m3.ts = 120;
  m3.text = "from someone unknown";
  doc::insert_message(d, "c1", "m3", m3);
  return d;
}

// The view's lists as the window reads them: every conversation's messages, one conversation
// after the other in list order.
struct ViewLists {
  std::vector<doc::Category> categories;
  std::vector<doc::Channel> conversations;
  std::vector<doc::Workspace> workspaces;
  std::vector<doc::ChatMessage> messages;
  std::vector<doc::Person> people;
};

inline ViewLists view_lists(const crdt::Document& d) {
  ViewLists v{doc::list_categories(d),
              doc::list_channels(d),
              doc::list_workspaces(d),
              {},
              doc::list_people(d)};
  for (const doc::Channel& c : v.conversations) {
    for (doc::ChatMessage& m : doc::load_messages(d, c.id)) v.messages.push_back(std::move(m));
  }
  return v;
}

}  // namespace chat::actions::testing
