/*
 * Turns the view's records into search catalog entries. Each entry pairs a toolkit SearchEntry
 * with the free text the catalog indexes; the SearchEntry holds the item's open address as id, a
 * title, a group, a subtitle and the open action. for_each_search_entry passes the entries through
 * a callback in a fixed kind order, and chat_search_entries collects them into a vector. Messages
 * get their conversation and author through lookups built once per call. Only the message loop
 * checks the stop token; returning there also skips the people.
 */
#include "actions/search_entries.hpp"

#include <unordered_map>

#include "actions/resource_labels.hpp"
#include "actions/text_trim.hpp"

namespace chat::actions {
namespace {

constexpr std::string_view kDot = " \u00B7 ";
constexpr std::size_t kMessageTitleCharacters = 96;

// The entry id is the resource part of the open address, such as "chat.channel:c1", so a hit's id
// can be resolved back by prefix.
vesk_ui::SearchEntry entry_for(const vesk_actions::ActionAddress& open, std::string title,
                               std::string_view group, std::string subtitle) {
  vesk_ui::SearchEntry e;
  e.id = open.resource;
  e.title = std::move(title);
  e.group = std::string(group);
  e.subtitle = std::move(subtitle);
  e.action = vesk_ui::search_action_text(open);
  return e;
}

// The name of the first person with each id.
std::unordered_map<std::string_view, std::string_view> names_by_id(
    std::span<const doc::Person> people) {
  // `emplace` keeps the first name per id. The views point into `people`, which must outlive the
  // map.
  std::unordered_map<std::string_view, std::string_view> names;
  for (const doc::Person& person : people) names.emplace(person.id, person.name);
  return names;
}

// Follows the same fallbacks as message_label, but allows 96 characters and adds no author prefix.
std::string message_title(const doc::ChatMessage& message) {
  std::string_view text = trim_white_space(message.text);
  if (!text.empty()) return std::string(first_characters(text, kMessageTitleCharacters));
  if (message.attachment) return std::string(attachment_name(*message.attachment));
  return "Attachment";
}

// Empty parts still get a separator: {"a", "", "c"} joined by " " gives "a  c".
std::string joined(std::initializer_list<std::string_view> parts, std::string_view between) {
  std::string out;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) out += between;
    out += part;
    first = false;
  }
  return out;
}

}  // namespace

// No trimming and no blank; an empty name gives the sign alone.
std::string conversation_title(const doc::Channel& conversation) {
  std::string title(conversation_sign(conversation.kind));
  title += conversation.name;
  return title;
}

void for_each_search_entry(std::span<const doc::Category> categories,
                           std::span<const doc::Channel> conversations,
                           std::span<const doc::Workspace> workspaces,
                           std::span<const doc::ChatMessage> messages,
                           std::span<const doc::Person> people,
                           const std::function<void(ChatSearchEntry&&)>& add,
                           const std::stop_token& stop) {
  for (const doc::Workspace& w : workspaces) {
    add({entry_for(workspace_open_address(w.id), w.name, "Workspaces", "Workspace"), w.name});
  }
  for (const doc::Channel& c : conversations) {
    std::string workspace = workspace_label(workspaces, c.workspace);
    std::string_view topic = trim_white_space(c.topic);
    // With workspace "Main" and topic "Plans" the subtitle is "Main · Plans"; a blank topic leaves
    // only the workspace. The search text below uses the untrimmed topic.
    std::string subtitle = topic.empty() ? workspace : joined({workspace, topic}, kDot);
    ChatSearchEntry e{entry_for(conversation_open_address(c.id), conversation_title(c),
                                "Conversations", std::move(subtitle)),
                      joined({c.name, c.topic, workspace}, " ")};
    e.entry.marker = kSearchMarker;
    add(std::move(e));
  }
  for (const doc::Category& k : categories) {
    std::string workspace = workspace_label(workspaces, k.workspace);
    add({entry_for(category_open_address(k.id), k.name, "Categories",
                   joined({workspace, k.collapsed ? "collapsed" : "expanded"}, kDot)),
         joined({k.name, workspace}, " ")});
  }
  // The view lists messages conversation after conversation: look each conversation up once.
  const doc::Channel* conversation = nullptr;
  // Holds "<conversation title> · <workspace>" for the cached conversation.
  std::string where;
  std::unordered_map<std::string_view, std::string_view> names = names_by_id(people);
  for (const doc::ChatMessage& m : messages) {
    if (stop.stop_requested()) return;
    // The cache only helps when consecutive messages share a conversation; interleaved messages
    // still work but repeat the lookup. A message whose conversation isn't listed is skipped, and
    // the pointer is left null so the next message looks up again.
    if (conversation == nullptr || conversation->id != m.channel) {
      conversation = find_catalog_channel(conversations, m.channel);
      if (conversation == nullptr) continue;
      where = joined(
          {conversation_title(*conversation), workspace_label(workspaces, conversation->workspace)},
          kDot);
    }
    auto named = names.find(m.author);
    // An author with no matching person appears by raw id, in both the subtitle and the search
    // text.
    std::string_view author = named == names.end() ? std::string_view(m.author) : named->second;
    std::string_view attachment = m.attachment ? attachment_name(*m.attachment) : "";
    ChatSearchEntry e{entry_for(message_open_address(m.id), message_title(m), "Messages",
                                joined({author, where}, kDot)),
                      joined({author, m.text, attachment}, " ")};
    e.entry.marker = kSearchMarker;
    // Messages carry their timestamp; the other kinds leave the time unset.
    e.entry.time = m.ts;
    add(std::move(e));
  }
  for (const doc::Person& p : people) {
    // The id goes into the search text so a person can be found by id as well as by name.
    add({entry_for(person_open_address(p.id), p.name, "People", p.agent ? "Agent" : "Person"),
         joined({p.name, p.id}, " ")});
  }
}

std::vector<ChatSearchEntry> chat_search_entries(std::span<const doc::Category> categories,
                                                 std::span<const doc::Channel> conversations,
                                                 std::span<const doc::Workspace> workspaces,
                                                 std::span<const doc::ChatMessage> messages,
                                                 std::span<const doc::Person> people) {
  std::vector<ChatSearchEntry> out;
  // No stop token is passed, so the default applies and every entry is produced.
  for_each_search_entry(categories, conversations, workspaces, messages, people,
                        [&](ChatSearchEntry&& e) { out.push_back(std::move(e)); });
  return out;
}

}  // namespace chat::actions
