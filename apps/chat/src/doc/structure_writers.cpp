/*
 * Edits the channel and category records kept under the document root's "channels" and
 * "categories" maps, one map per id. Writers reach records through record_map and do nothing when
 * the collection or the record is missing, while put_channel and put_category create them. Channel
 * order is a number within a workspace-and-category group: creating or moving a channel puts it
 * after the group's highest order, and reordering swaps two neighbours' numbers, starting from the
 * sorted view list_channels gives.
 */
#include "doc/structure_writers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "doc/access.hpp"
#include "doc/readers.hpp"

namespace chat::doc {

namespace {

// The map at root[root_key][id], or none when the collection or the record is absent; nothing is
// created.
std::optional<crdt::ObjId> record_map(const crdt::Document& doc, std::string_view root_key,
                                      std::string_view id) {
  auto collection = get_map(doc, crdt::ROOT, root_key);
  if (!collection) return std::nullopt;
  return get_map(doc, *collection, id);
}

// A missing collection means there is nothing to remove, so no map is created just to delete from
// it.
void remove_root_entry(crdt::Document& doc, std::string_view root_key, std::string_view id) {
  if (auto collection = get_map(doc, crdt::ROOT, root_key)) remove_or_stop(doc, *collection, id);
}

// Both fields must match, so equal category ids in two workspaces form separate ordering groups.
bool in_group(const Channel& c, std::string_view workspace, std::string_view category) {
  return c.workspace == workspace && c.category == category;
}

}  // namespace

// Every named field is written each time, so calling this on an existing id overwrites them;
// "archived" is not touched.
void put_channel(crdt::Document& doc, std::string_view id, std::string_view workspace,
                 std::string_view category, std::string_view name, std::string_view topic,
                 ChannelKind kind, std::uint32_t order) {
  crdt::ObjId channels = ensure_map(doc, crdt::ROOT, "channels");
  crdt::ObjId record = ensure_map(doc, channels, id);
  bool voice = kind == ChannelKind::Voice;
  put_or_stop(doc, record, "workspace", workspace);
  put_or_stop(doc, record, "category", category);
  put_or_stop(doc, record, "name", name);
  put_or_stop(doc, record, "topic", topic);
  put_or_stop(doc, record, "kind", voice ? "voice" : "text");
  put_or_stop(doc, record, "order", static_cast<std::int64_t>(order));
  if (voice) {
    crdt::ObjId calls = ensure_map(doc, crdt::ROOT, "voice");
    (void)ensure_map(doc, calls, id);  // keeps a call already in progress
  }
}

// On an existing category this rewrites every field, which resets "collapsed" to false.
void put_category(crdt::Document& doc, std::string_view id, std::string_view workspace,
                  std::string_view name, std::uint32_t order) {
  crdt::ObjId categories = ensure_map(doc, crdt::ROOT, "categories");
  crdt::ObjId record = ensure_map(doc, categories, id);
  put_or_stop(doc, record, "workspace", workspace);
  put_or_stop(doc, record, "name", name);
  put_or_stop(doc, record, "order", static_cast<std::int64_t>(order));
  put_or_stop(doc, record, "collapsed", false);
}

// One past the group's highest order, or 0 for an empty group: orders 0 and 3 give 4. The optional
// tells an empty group apart from one whose highest order is 0, which gives 1.
std::uint32_t next_channel_order(const crdt::Document& doc, std::string_view workspace,
                                 std::string_view category) {
  std::optional<std::uint32_t> highest;
  for (const Channel& c : list_channels(doc)) {
    if (in_group(c, workspace, category)) highest = std::max(highest.value_or(0), c.order);
  }
  return highest ? *highest + 1 : 0;
}

void move_channel_to_category(crdt::Document& doc, std::string_view channel,
                              std::string_view target_category) {
  auto channels = list_channels(doc);
  auto it = std::find_if(channels.begin(), channels.end(),
                         [&](const Channel& c) { return c.id == channel; });
  if (it == channels.end()) return;
  // This is worked out before the write, so a channel moved into its own category counts itself
  // and lands at the end: alone at order 2, it gets 3. The channel keeps its workspace.
  std::uint32_t order = next_channel_order(doc, it->workspace, target_category);
  if (auto record = record_map(doc, "channels", channel)) {
    put_or_stop(doc, *record, "category", target_category);
    put_or_stop(doc, *record, "order", static_cast<std::int64_t>(order));
  }
}

void create_channel(crdt::Document& doc, std::string_view workspace, std::string_view category,
                    std::string_view id, std::string_view name, ChannelKind kind) {
  std::uint32_t order = next_channel_order(doc, workspace, category);
  put_channel(doc, id, workspace, category, name, "", kind, order);
}

void rename_channel(crdt::Document& doc, std::string_view id, std::string_view name) {
  if (auto record = record_map(doc, "channels", id)) put_or_stop(doc, *record, "name", name);
}

void archive_channel(crdt::Document& doc, std::string_view id, bool archived) {
  auto record = record_map(doc, "channels", id);
  if (!record) return;
  // A missing field reads as false, so unarchiving a never-archived channel writes nothing.
  if (bool_or_false(doc, *record, "archived") == archived) return;
  put_or_stop(doc, *record, "archived", archived);
}

void reorder_channel(crdt::Document& doc, std::string_view id, bool up) {
  auto channels = list_channels(doc);  // already stably sorted by order
  auto self =
      std::find_if(channels.begin(), channels.end(), [&](const Channel& c) { return c.id == id; });
  if (self == channels.end()) return;
  std::vector<const Channel*> group;
  for (const Channel& c : channels) {
    if (in_group(c, self->workspace, self->category)) group.push_back(&c);
  }
  auto pos =
      static_cast<std::size_t>(std::find(group.begin(), group.end(), &*self) - group.begin());
  // Already first when moving up, or last when moving down: nothing changes.
  if (up && pos == 0) return;
  if (!up && pos + 1 >= group.size()) return;
  const Channel& neighbour = *group[up ? pos - 1 : pos + 1];
  if (auto record = record_map(doc, "channels", self->id)) {
    put_or_stop(doc, *record, "order", static_cast<std::int64_t>(neighbour.order));
  }
  // self->order still holds the value read before the first write, so the two numbers swap: orders
  // 2 and 5 become 5 and 2.
  if (auto record = record_map(doc, "channels", neighbour.id)) {
    put_or_stop(doc, *record, "order", static_cast<std::int64_t>(self->order));
  }
}

void delete_channel(crdt::Document& doc, std::string_view id) {
  // Each root map that holds an entry for the channel id loses it; a map without one is skipped.
  for (std::string_view root_key : {"channels", "messages", "voice", "drafts"}) {
    remove_root_entry(doc, root_key, id);
  }
}

void create_category(crdt::Document& doc, std::string_view workspace, std::string_view id,
                     std::string_view name) {
  std::optional<std::uint32_t> highest;
  for (const Category& c : list_categories(doc)) {
    if (c.workspace == workspace) highest = std::max(highest.value_or(0), c.order);
  }
  put_category(doc, id, workspace, name, highest ? *highest + 1 : 0);
}

void rename_category(crdt::Document& doc, std::string_view id, std::string_view name) {
  if (auto record = record_map(doc, "categories", id)) put_or_stop(doc, *record, "name", name);
}

void set_category_collapsed(crdt::Document& doc, std::string_view id, bool collapsed) {
  if (auto record = record_map(doc, "categories", id)) {
    put_or_stop(doc, *record, "collapsed", collapsed);
  }
}

void delete_category(crdt::Document& doc, std::string_view id) {
  std::vector<std::string> members;
  // Members are matched on category id alone, in any workspace, and each moves to the group whose
  // category id is empty, after that group's existing channels.
  for (const Channel& c : list_channels(doc)) {
    if (c.category == id) members.push_back(c.id);
  }
  // One at a time: each move sees the orders the previous ones gave.
  for (const std::string& channel : members) move_channel_to_category(doc, channel, "");
  remove_root_entry(doc, "categories", id);
}

}  // namespace chat::doc
