/*
 * Writes messages and their parts into the lists under the root "messages" map, one list per
 * channel key. Most writers first resolve a message map by id through find_message_obj, which asks
 * the document's "id" index and keeps only maps sitting directly in such a list. They return
 * without writing when the target, its channel list or a needed container is missing. Several
 * compare with the stored value and skip equal writes, so repeating a call adds no changes.
 * insert_message lays a new message out as a map of scalars plus a text object and lists for
 * reactions, mentions and history.
 */
#include "doc/message_writers.hpp"

#include <array>
#include <variant>

#include "common/random_id.hpp"
#include "doc/access.hpp"
#include "doc/agent_work.hpp"
#include "doc/message_readers.hpp"
#include "fatal.hpp"
#include "json/json.hpp"

namespace chat::doc {

namespace {

// The index and id of the first map entry whose `key` string equals `value`.
std::optional<std::pair<std::size_t, crdt::ObjId>> find_entry(const crdt::Document& doc,
                                                              const crdt::ObjId& list,
                                                              std::string_view key,
                                                              std::string_view value) {
  // Every element is still visited after a match. The guard on found makes only the first map in
  // list order count, and non-map elements are passed over.
  std::optional<std::pair<std::size_t, crdt::ObjId>> found;
  doc.for_each_element(list, [&](std::size_t i, const crdt::ValueView& entry) {
    if (found || entry.object_type() != crdt::ObjType::Map) return;
    auto field = doc.lookup(entry, key);
    auto text = field ? field->string() : std::nullopt;
    if (text && *text == value) found.emplace(i, entry.id());
  });
  return found;
}

void write_attachment(crdt::Document& doc, const crdt::ObjId& message,
                      const Attachment& attachment) {
  // The kind and fields depend on the variant: video stores w, h and size; image stores w and h
  // but no size; file stores size but no w or h.
  crdt::ObjId map = put_object_or_stop(doc, message, "attachment", crdt::ObjType::Map, "att");
  auto put_u64 = [&](std::string_view key, std::uint64_t value) {
    // Unsigned sizes are stored as signed 64-bit integers.
    put_or_stop(doc, map, key, static_cast<std::int64_t>(value));
  };
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, Attachment::Video>) {
          put_or_stop(doc, map, "kind", "video");
        } else if constexpr (std::is_same_v<T, Attachment::Image>) {
          put_or_stop(doc, map, "kind", "image");
        } else {
          put_or_stop(doc, map, "kind", "file");
        }
        put_or_stop(doc, map, "name", a.name);
        put_or_stop(doc, map, "blob", a.blob);
        if constexpr (!std::is_same_v<T, Attachment::File>) {
          put_u64("w", a.w);
          put_u64("h", a.h);
        }
        if constexpr (!std::is_same_v<T, Attachment::Image>) put_u64("size", a.size);
      },
      attachment.value);
}

}  // namespace

// The maps the document's index finds with this id that are messages: each the winning value of
// a visible element of a list that is itself the winning value of a key of `messages`.
template <class Visit>
void for_each_message_with_id(const crdt::Document& doc, const crdt::ObjId& messages,
                              std::string_view id, Visit visit) {
  // Maps carrying an "id" key anywhere else in the document fail one of the two holder checks and
  // are never visited.
  doc.for_each_map_with("id", id, [&](const crdt::ObjId& map) {
    auto list = doc.holder(map);
    if (!list || doc.object_type(*list) != crdt::ObjType::List) return;
    if (doc.holder(*list) == messages) visit(*list, map);
  });
}

bool message_id_exists(const crdt::Document& doc, std::string_view id) {
  auto messages = get_map(doc, crdt::ROOT, "messages");
  if (!messages) return false;
  bool found = false;
  // The callback does not stop the index walk; it only records that a match was seen.
  for_each_message_with_id(doc, *messages, id,
                           [&](const crdt::ObjId&, const crdt::ObjId&) { found = true; });
  return found;
}

std::optional<crdt::ObjId> find_message_obj(const crdt::Document& doc, std::string_view channel,
                                            std::string_view id) {
  auto messages = get_map(doc, crdt::ROOT, "messages");
  if (!messages) return std::nullopt;
  auto list = get_list(doc, *messages, channel);
  if (!list) return std::nullopt;
  std::optional<crdt::ObjId> found;
  // The index order is not relied on, so matches in this list are counted. When there are several,
  // the list itself is scanned: two concurrent sends both leave "m_x", in_list is 2, and
  // find_entry picks the lower index.
  int in_list = 0;
  for_each_message_with_id(doc, *messages, id,
                           [&](const crdt::ObjId& holder, const crdt::ObjId& map) {
                             if (holder != *list) return;
                             found = map;
                             ++in_list;
                           });
  // Concurrent sends may have left one id twice in a list: the first in list order counts.
  if (in_list > 1) found = find_entry(doc, *list, "id", id)->second;
  return found;
}

std::optional<std::size_t> find_reaction(const crdt::Document& doc, const crdt::ObjId& reactions,
                                         std::string_view emoji, std::string_view user) {
  // A linear scan in list order. One user may hold several emojis on a message, each as its own
  // entry, so both strings must match.
  std::size_t length = doc.length(reactions);
  for (std::size_t i = 0; i < length; ++i) {
    auto entry = doc.get(reactions, i);
    if (!entry || entry->first.object_type() != crdt::ObjType::Map) continue;
    if (string_or_empty(doc, entry->second, "emoji") == emoji &&
        string_or_empty(doc, entry->second, "user") == user) {
      return i;
    }
  }
  return std::nullopt;
}

std::string new_message_id() {
  return new_prefixed_id("m_");
}

std::string insert_message(crdt::Document& doc, std::string_view channel, std::string_view id,
                           const NewMessage& message) {
  // An id is never reused, in any channel. A text that is not valid UTF-8 cannot be stored:
  // nothing is written rather than a message without its text.
  if (message_id_exists(doc, id) || !crdt::valid_text(message.text)) return std::string(id);
  // The containers are created on first use, so a channel's first message makes its list and, if
  // needed, the root messages map.
  crdt::ObjId list = ensure_list(doc, ensure_map(doc, crdt::ROOT, "messages"), channel);
  crdt::ObjId m = append_object_or_stop(doc, list, crdt::ObjType::Map, "insert msg");

  // An absent parent is written as an empty string. An absent reference, work or attachment leaves
  // no key at all.
  put_or_stop(doc, m, "id", id);
  put_or_stop(doc, m, "author", message.author);
  put_or_stop(doc, m, "ts", message.ts);
  put_or_stop(doc, m, "parent", message.parent.value_or(std::string()));
  put_or_stop(doc, m, "edited", message.edited);
  // The text object is always created, so even an empty message has one that set_agent_work can
  // later fill.
  crdt::ObjId text = put_object_or_stop(doc, m, "text", crdt::ObjType::Text, "text");
  if (!message.text.empty()) splice_or_stop(doc, text, message.text);

  crdt::ObjId reactions = put_object_or_stop(doc, m, "reactions", crdt::ObjType::List, "rx");
  // Reactions are flattened to one map per emoji and user pair: an emoji with three users becomes
  // three entries.
  for (const Reaction& reaction : message.reactions) {
    for (const std::string& user : reaction.users) {
      crdt::ObjId entry = append_object_or_stop(doc, reactions, crdt::ObjType::Map, "rxentry");
      put_or_stop(doc, entry, "emoji", reaction.emoji);
      put_or_stop(doc, entry, "user", user);
    }
  }

  crdt::ObjId mentions = put_object_or_stop(doc, m, "mentions", crdt::ObjType::List, "mentions");
  for (const Mention& mention : message.mentions) {
    crdt::ObjId entry = append_object_or_stop(doc, mentions, crdt::ObjType::Map, "mention");
    put_or_stop(doc, entry, "user", mention.user);
    put_or_stop(doc, entry, "start", static_cast<std::int64_t>(mention.start));
    put_or_stop(doc, entry, "len", static_cast<std::int64_t>(mention.len));
    put_or_stop(doc, entry, "agent", mention.is_agent);
  }

  // The reference is stored as its JSON text.
  if (message.reference) put_or_stop(doc, m, "reference", json::to_text(*message.reference));
  if (message.work) put_agent_work(doc, m, *message.work);

  crdt::ObjId history = put_object_or_stop(doc, m, "history", crdt::ObjType::List, "hist");
  for (const EditRecord& record : message.history) {
    crdt::ObjId entry = append_object_or_stop(doc, history, crdt::ObjType::Map, "hrec");
    put_or_stop(doc, entry, "ts", record.ts);
    put_or_stop(doc, entry, "text", record.text);
  }

  if (message.attachment) write_attachment(doc, m, *message.attachment);
  // The id is returned even when the guard above wrote nothing, so the result does not tell
  // whether a message was added.
  return std::string(id);
}

std::string insert_message_with_new_id(crdt::Document& doc, std::string_view channel,
                                       const NewMessage& message) {
  // A fresh id still passes through the existence and text checks in insert_message.
  return insert_message(doc, channel, new_message_id(), message);
}

void put_message_text(crdt::Document& doc, std::string_view channel, std::string_view id,
                      std::string_view text, std::int64_t ts) {
  // A text that cannot be stored changes nothing, not even the history.
  if (!crdt::valid_text(text)) return;
  auto m = find_message_obj(doc, channel, id);
  if (!m) return;
  std::string current = doc_get_text(doc, *m, "text").value_or(std::string());
  // An unchanged text writes nothing, so no history entry or edited flag appears.
  if (current == text) return;
  // The old text is saved under the edit's ts before the text is replaced. Editing "hi" to "hey"
  // with ts 100 appends {ts 100, text "hi"}.
  crdt::ObjId history = ensure_list(doc, *m, "history");
  crdt::ObjId entry = append_object_or_stop(doc, history, crdt::ObjType::Map, "hrec");
  put_or_stop(doc, entry, "ts", ts);
  put_or_stop(doc, entry, "text", current);
  set_text_or_stop(doc, ensure_text(doc, *m, "text"), text);
  // The edited flag is written on every real edit, even when it is already true.
  put_or_stop(doc, *m, "edited", true);
}

void delete_message(crdt::Document& doc, std::string_view channel, std::string_view id) {
  auto list = message_list(doc, channel);
  if (!list) return;
  // Replies keep their parent id: threads are not deleted with their top message.
  if (auto found = find_entry(doc, *list, "id", id)) remove_or_stop(doc, *list, found->first);
}

void put_reaction(crdt::Document& doc, std::string_view channel, std::string_view message,
                  std::string_view emoji, std::string_view user) {
  auto m = find_message_obj(doc, channel, message);
  if (!m) return;
  crdt::ObjId reactions = ensure_list(doc, *m, "reactions");
  // An existing emoji and user pair makes this call write nothing, so it never adds a duplicate
  // entry.
  if (find_reaction(doc, reactions, emoji, user)) return;
  crdt::ObjId entry = append_object_or_stop(doc, reactions, crdt::ObjType::Map, "rxentry");
  put_or_stop(doc, entry, "emoji", emoji);
  put_or_stop(doc, entry, "user", user);
}

void remove_reaction(crdt::Document& doc, std::string_view channel, std::string_view message,
                     std::string_view emoji, std::string_view user) {
  auto m = find_message_obj(doc, channel, message);
  if (!m) return;
  auto reactions = get_list(doc, *m, "reactions");
  if (!reactions) return;
  // Only the first matching entry is removed.
  if (auto index = find_reaction(doc, *reactions, emoji, user)) {
    remove_or_stop(doc, *reactions, *index);
  }
}

void pin_message(crdt::Document& doc, std::string_view channel, std::string_view message,
                 bool pinned) {
  auto m = find_message_obj(doc, channel, message);
  if (!m) return;
  // The write is skipped when the stored flag, as read, already equals pinned.
  if (bool_or_false(doc, *m, "pinned") == pinned) return;
  put_or_stop(doc, *m, "pinned", pinned);
}

void mark_read(crdt::Document& doc, std::string_view channel, std::string_view user,
               std::int64_t count) {
  // Counts live at read/<channel>/<user>. Both maps are created on first use, even when the count
  // then turns out equal and is not put.
  crdt::ObjId counts = ensure_map(doc, ensure_map(doc, crdt::ROOT, "read"), channel);
  if (i64_or_zero(doc, counts, user) == count) return;
  put_or_stop(doc, counts, user, count);
}

void set_agent_work(crdt::Document& doc, std::string_view channel, std::string_view message,
                    const AgentWork& work, const std::optional<std::string>& say) {
  auto m = find_message_obj(doc, channel, message);
  if (!m) return;
  auto stored = message_agent_work(doc, *m);
  // The work is rewritten only when none is stored or it differs.
  if (!stored || !(*stored == work)) put_agent_work(doc, *m, work);
  // The work above is stored even when say is absent, empty or not valid UTF-8.
  if (!say || say->empty() || !crdt::valid_text(*say)) return;
  auto found = doc.get(*m, "text");
  if (!found || found->first.object_type() != crdt::ObjType::Text) return;
  // say fills only a text object that exists and is empty, so it never overwrites what the message
  // already holds.
  if (doc.length(found->second) != 0) return;
  splice_or_stop(doc, found->second, *say);
}

}  // namespace chat::doc
