/*
 * Lookups, filters and the presence merge that the window uses over its ChatView. The finders scan
 * the view's vectors for the first exact id match and return a pointer into them, so a pointer
 * holds only while those vectors stay as they are. Display names fall back from presence to the
 * workspace's people, then to the local name, then to the raw id, and author_label builds on that
 * chain. The conversation filters nest: listed means in the current workspace and not archived,
 * and the category and text filters each add one condition to listed.
 */
#include "app/chat_view.hpp"

#include <algorithm>
#include <utility>

#include "actions/action_constructors.hpp"
#include "actions/text_trim.hpp"

namespace chat::app {
namespace {

// The last `count` UTF-8 characters of the text (all of it when shorter).
std::string_view last_chars(std::string_view text, std::size_t count) {
  // Walks back from the end one character at a time, stepping over continuation bytes (10xxxxxx)
  // to reach each lead byte. E.g. "aé" (bytes 61 C3 A9) with count 1: at goes 3→2, skips A9 to 1,
  // stops on C3, giving "é".
  std::size_t at = text.size();
  while (count > 0 && at > 0) {
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    --count;
  }
  return text.substr(at);
}

// A linear scan, so with duplicate ids the earliest record wins; the pointer points into the
// caller's container.
template <typename Records>
auto* first_with_id(const Records& records, std::string_view id) {
  auto it = std::find_if(records.begin(), records.end(),
                         [&](const auto& record) { return record.id == id; });
  return it == records.end() ? nullptr : &*it;
}
}  // namespace

const doc::Person* find_person(const ChatApp& app, std::string_view id) {
  return first_with_id(app.view.workspace_people, id);
}
const doc::Channel* find_channel(const ChatApp& app, std::string_view id) {
  return first_with_id(app.view.conversations, id);
}
const doc::ChatMessage* find_message(const ChatApp& app, std::string_view id) {
  const std::vector<doc::ChatMessage>& messages = app.view.messages;
  // The refresh keeps an index of the list it left; a list changed by anyone else is searched.
  if (!messages.empty() && app.view_sources.open_sources(messages)) {
    const std::optional<std::size_t> at = app.view_sources.open_ids.find(messages, id);
    return at ? &messages[*at] : nullptr;
  }
  return first_with_id(messages, id);
}
const doc::Category* find_category(const ChatApp& app, std::string_view id) {
  return first_with_id(app.view.categories, id);
}

std::vector<doc::CallParticipant> lookup_keyed_entry(const ChatApp& app,
                                                     std::string_view conversation) {
  // The participants are returned by copy, so the caller holds no reference into the map; an
  // unknown conversation gives an empty list.
  auto it = app.call_participants.find(std::string(conversation));
  return it == app.call_participants.end() ? std::vector<doc::CallParticipant>{} : it->second;
}

bool is_local_user(const ChatApp& app, std::string_view person_id) {
  // The aliases are the self ids presence reported besides the stored id, collected by
  // apply_presence.
  return person_id == app.local_person.id ||
         std::find(app.self_aliases.begin(), app.self_aliases.end(), person_id) !=
             app.self_aliases.end();
}

std::string person_display_name(const ChatApp& app, std::string_view person_id) {
  // A blank name at any step falls through to the next source.
  if (auto it = app.presence_names.find(person_id);
      it != app.presence_names.end() && !actions::is_blank(it->second)) {
    return it->second;
  }
  if (const doc::Person* p = find_person(app, person_id); p && !actions::is_blank(p->name))
    return p->name;
  if (is_local_user(app, person_id) && !actions::is_blank(app.local_person.name))
    return app.local_person.name;
  return std::string(person_id);
}

std::string author_label(const ChatApp& app, std::string_view person_id) {
  // When the name fell back to the raw id, the label shows the last four characters after the
  // final '@' or ':'. E.g. "u:abcdef12" gives "Someone (ef12)"; an id ending in ':' has an empty
  // tail and is shown whole.
  if (is_local_user(app, person_id)) return "You";
  std::string name = person_display_name(app, person_id);
  if (name != person_id && !actions::is_blank(name)) return name;
  const std::size_t cut = person_id.find_last_of("@:");
  std::string_view tail = cut == std::string_view::npos ? person_id : person_id.substr(cut + 1);
  std::string_view shown = tail.empty() ? person_id : last_chars(tail, 4);
  return "Someone (" + std::string(shown) + ")";
}

std::vector<const doc::Channel*> sorted_channels(const ChatApp& app) {
  std::vector<const doc::Channel*> listed;
  for (const doc::Channel& c : app.view.conversations) {
    if (is_listed_conversation(app, c)) listed.push_back(&c);
  }
  // Stable, so conversations with equal order keep their order in the view.
  std::stable_sort(listed.begin(), listed.end(), [](const doc::Channel* a, const doc::Channel* b) {
    return a->order < b->order;
  });
  return listed;
}

actions::ChatAction toggle_reaction_action(const ChatApp& app, std::string_view message_id,
                                           std::string_view emoji) {
  // Only the current conversation's messages are searched, and the action names the current
  // conversation; a message not found there gets an add.
  const std::string& channel = app.view.current_conversation;
  const std::string& me = app.local_person.id;
  if (const doc::ChatMessage* m = find_message(app, message_id)) {
    for (const doc::Reaction& r : m->reactions) {
      if (r.emoji == emoji && std::find(r.users.begin(), r.users.end(), me) != r.users.end()) {
        return actions::remove_reaction_action(channel, message_id, emoji, me);
      }
    }
  }
  return actions::add_reaction_action(channel, message_id, emoji, me);
}

void apply_presence(ChatApp& app, const vesk_ui::PresenceCtx& presence) {
  LocalPerson& me = app.local_person;
  // A self id that differs from the stored id sets the colour index and is recorded once as an
  // alias; me.id stays unchanged, so both ids count as the local user.
  if (presence.self_id && *presence.self_id != me.id) {
    me.color_idx = color_index(*presence.self_id);
    if (std::find(app.self_aliases.begin(), app.self_aliases.end(), *presence.self_id) ==
        app.self_aliases.end()) {
      app.self_aliases.push_back(*presence.self_id);
    }
  }
  // A blank name from presence would leave the local user nameless in the document.
  if (presence.self_display_name && *presence.self_display_name != me.name &&
      !actions::is_blank(*presence.self_display_name)) {
    me.name = *presence.self_display_name;
    me.initials = initials_of(me.name);
  }
  // Entries for users no longer present are dropped first, then every present user with a
  // non-empty trimmed name is written over any old entry; a user with an empty trimmed name gets
  // neither a name nor a colour.
  const auto present = [&](std::string_view id) {
    return std::any_of(presence.present_users.begin(), presence.present_users.end(),
                       [&](const vesk_ui::PresentUser& u) { return u.user_id == id; });
  };
  std::erase_if(app.presence_names, [&](const auto& entry) { return !present(entry.first); });
  std::erase_if(app.presence_colors, [&](const auto& entry) { return !present(entry.first); });
  for (const vesk_ui::PresentUser& user : presence.present_users) {
    std::string_view name = actions::trim_white_space(user.display_name);
    if (name.empty()) continue;
    app.presence_names[user.user_id] = std::string(name);
    app.presence_colors[user.user_id] = presence.color_for(user.user_id);
  }
}

bool in_current_workspace(const ChatApp& app, const doc::Channel& c) {
  return c.workspace == app.view.current_workspace;
}
bool is_listed_conversation(const ChatApp& app, const doc::Channel& c) {
  return in_current_workspace(app, c) && !c.archived;
}
bool is_category_conversation(const ChatApp& app, const doc::Channel& c,
                              std::string_view category) {
  return is_listed_conversation(app, c) && c.category == category;
}
bool is_text_conversation(const ChatApp& app, const doc::Channel& c) {
  return is_listed_conversation(app, c) && c.kind == doc::ChannelKind::Text;
}
// Unlike the text filter, this one keeps archived voice conversations.
bool is_voice_conversation(const ChatApp& app, const doc::Channel& c) {
  return in_current_workspace(app, c) && c.kind == doc::ChannelKind::Voice;
}
bool is_workspace_conversation(const doc::Channel& c, std::string_view workspace) {
  return c.workspace == workspace;
}
bool is_thread_reply(const ChatApp& app, const doc::ChatMessage& m) {
  // Without an open thread no message counts as a reply.
  return app.open_thread && m.parent == app.open_thread;
}

}  // namespace chat::app
