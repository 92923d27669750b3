/*
 * Builds the chat search provider and answers the actions behind a search hit.
 * build_search_catalog feeds every entry from for_each_search_entry into a SearchCatalog and
 * copies the records into a SearchSnapshot. search_result_actions later resolves a hit's address
 * against that snapshot, not the live document, and offers a single "open" action carrying a chat
 * operation. ChatSearchProvider's queries forward to the catalog; without a catalog they answer no
 * stats, stale cursors and empty pages.
 */
#include "actions/search_provider.hpp"

#include <algorithm>

#include "actions/resource_labels.hpp"
#include "actions/resource_action_builders.hpp"
#include "actions/search_entries.hpp"

namespace chat::actions {
namespace {

using vesk_actions::Resource;
namespace O = chat_operation;

// A linear scan where the first match wins; the pointer refers into the snapshot's vector.
template <class Record>
const Record* first_with_id(const std::vector<Record>& records, std::string_view id) {
  auto it =
      std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
  return it == records.end() ? nullptr : &*it;
}

// Each search result resource has exactly one action, named "open", whose label and operation vary
// by kind.
Resource opening(std::string address, std::string_view kind, std::string label,
                 std::string_view action_label, const ChatOperation& operation) {
  Resource resource(std::move(address), std::string(kind), std::move(label));
  resource.with_action(chat_operation_spec("open", action_label, operation));
  return resource;
}

// The id after `prefix`. An item found by it has exactly this address as its open address: the
// catalog files each item under its prefix and its id, nothing escaped.
std::optional<std::string_view> id_after(std::string_view address, std::string_view prefix) {
  // For "chat.channel:c1" and the channel prefix this yields "c1"; any other prefix yields none.
  if (!address.starts_with(prefix)) return std::nullopt;
  return address.substr(prefix.size());
}

}  // namespace

std::optional<Resource> search_result_actions(const SearchSnapshot& snapshot,
                                              std::string_view address) {
  if (auto id = id_after(address, kWorkspacePrefix)) {
    const doc::Workspace* w = first_with_id(snapshot.workspaces, *id);
    if (w == nullptr) return std::nullopt;
    return opening(std::string(address), "chat.workspace", w->name, "Open",
                   {O::OpenWorkspace{w->id}});
  }
  if (auto id = id_after(address, kChannelPrefix)) {
    const doc::Channel* c = first_with_id(snapshot.conversations, *id);
    if (c == nullptr) return std::nullopt;
    // The label is the search title form without a blank, such as "#general", not the tree's "#
    // general".
    return opening(std::string(address), "chat.channel", conversation_title(*c), "Open",
                   {O::OpenChannel{c->workspace, c->id}});
  }
  if (auto id = id_after(address, kCategoryPrefix)) {
    const doc::Category* k = first_with_id(snapshot.categories, *id);
    if (k == nullptr) return std::nullopt;
    return opening(std::string(address), "chat.category", k->name, "Open",
                   {O::OpenCategory{k->workspace, k->id}});
  }
  if (auto id = id_after(address, kPersonPrefix)) {
    const doc::Person* p = first_with_id(snapshot.people, *id);
    if (p == nullptr) return std::nullopt;
    return opening(std::string(address), "chat.person", p->name, "Open", {O::OpenPerson{p->id}});
  }
  // A message resolves only if it is in the snapshot's message store, its conversation is listed,
  // and that conversation's workspace is listed.
  if (auto id = id_after(address, kMessagePrefix)) {
    std::optional<SearchMessages::Message> m = snapshot.messages.find(*id);
    if (!m) return std::nullopt;
    const doc::Channel* c = first_with_id(snapshot.conversations, m->channel);
    if (c == nullptr || first_with_id(snapshot.workspaces, c->workspace) == nullptr) {
      return std::nullopt;
    }
    std::optional<std::string> parent;
    // The reveal operation carries the parent id only when the message has one.
    if (m->parent) parent = std::string(*m->parent);
    // The label is the whole message text, not the trimmed preview used for titles.
    return opening(std::string(address), "chat.message", std::string(m->text), "Reveal message",
                   {O::RevealMessage{c->workspace, c->id, std::string(m->id), std::move(parent)}});
  }
  return std::nullopt;
}

std::optional<vesk_ui::SearchStats> ChatSearchProvider::stats() const {
  if (!catalog_) return std::nullopt;
  return catalog_->stats();
}

bool ChatSearchProvider::cursor_is_current(const vesk_ui::SearchCursor& cursor) const {
  return catalog_ && catalog_->cursor_is_current(cursor);
}

std::vector<vesk_ui::SearchHit> ChatSearchProvider::query(std::string_view text,
                                                          std::size_t limit) const {
  return query_with_limit(text, limit).hits;
}

vesk_ui::SearchPage ChatSearchProvider::query_with_limit(std::string_view text,
                                                         std::size_t limit) const {
  // No cursor means the first page. A limit larger than kSearchPageSize is cut down to it, so at
  // most one page of hits comes back.
  return query_page(text, std::nullopt, kSearchPageSize, std::min(limit, kSearchPageSize));
}

vesk_ui::SearchPage ChatSearchProvider::query_page(
    std::string_view text, const std::optional<vesk_ui::SearchCursor>& cursor,
    std::size_t page_size, std::size_t limit) const {
  if (!catalog_) return {};
  return catalog_->query_page(text, cursor, page_size, limit);
}

std::optional<ChatSearchProvider> build_search_catalog(std::span<const doc::Category> categories,
                                                       std::span<const doc::Channel> conversations,
                                                       std::span<const doc::Workspace> workspaces,
                                                       std::span<const doc::ChatMessage> messages,
                                                       std::span<const doc::Person> people,
                                                       const std::stop_token& stop) {
  vesk_ui::SearchCatalog catalog("Chat");
  for_each_search_entry(
      categories, conversations, workspaces, messages, people,
      [&](ChatSearchEntry&& e) { catalog.upsert(std::move(e.entry), e.search_text); }, stop);
  // A stop requested at any point during feeding discards the partial catalog and answers none.
  if (stop.stop_requested()) return std::nullopt;
  // Positional order is workspaces, conversations, categories, messages, people; messages start
  // empty and are filled below.
  SearchSnapshot snapshot{{workspaces.begin(), workspaces.end()},
                          {conversations.begin(), conversations.end()},
                          {categories.begin(), categories.end()},
                          {},
                          {people.begin(), people.end()}};
  // Sums the lengths of the four strings each message adds so the store can reserve once. For
  // example, id "m1", text "hi" and channel "c1" with no parent add 6.
  std::size_t bytes = 0;
  for (const doc::ChatMessage& m : messages) {
    bytes += m.id.size() + m.text.size() + m.channel.size() + (m.parent ? m.parent->size() : 0);
  }
  snapshot.messages.reserve(messages.size(), bytes);
  for (const doc::ChatMessage& m : messages) snapshot.messages.add(m);
  return ChatSearchProvider(std::move(snapshot), std::move(catalog));
}

ChatSearchProvider build_search_catalog(std::span<const doc::Category> categories,
                                        std::span<const doc::Channel> conversations,
                                        std::span<const doc::Workspace> workspaces,
                                        std::span<const doc::ChatMessage> messages,
                                        std::span<const doc::Person> people) {
  // A default-constructed stop_token can never be stopped, so the optional always holds a value
  // here.
  return *build_search_catalog(categories, conversations, workspaces, messages, people,
                               std::stop_token());
}

}  // namespace chat::actions
