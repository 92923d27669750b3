// refresh_view: the chat view brought to the document, reading again only what changed since
// the view was last read (ViewSources says what that was).

#include <algorithm>
#include <set>
#include <utility>

#include "app/chat_view.hpp"
#include "app/draft_keys.hpp"
#include "app/focus.hpp"
#include "doc/access.hpp"
#include "doc/message_readers.hpp"
#include "doc/people.hpp"
#include "doc/readers.hpp"

namespace chat::app {
namespace {

// Whether root/<key> may differ from what it was at stamp `since`. A collection that is missing
// (or not a map) shows its going in the root's stamp.
bool collection_changed(const crdt::Document& doc, std::string_view key, std::uint64_t since) {
  if (since == 0) return true;
  const std::optional<crdt::ObjId> map = doc::get_map(doc, crdt::ROOT, key);
  return doc.change_stamp(map ? *map : crdt::ROOT) > since;
}

bool same_person(const LocalPerson& a, const LocalPerson& b) {
  return a.id == b.id && a.name == b.name && a.initials == b.initials && a.color_idx == b.color_idx;
}

void choose_current_conversation(ChatApp& app) {
  ChatView& view = app.view;
  const doc::Channel* current = find_channel(app, view.current_conversation);
  if (current && current->workspace == view.current_workspace) return;
  for (const doc::Channel* c : sorted_channels(app)) {
    if (c->kind == doc::ChannelKind::Text) {
      view.current_conversation = c->id;
      return;
    }
  }
}

void repair_selected_workspace(ChatView& view) {
  const auto named = [&](const std::string& id) {
    return std::find_if(view.workspaces.begin(), view.workspaces.end(),
                        [&](const doc::Workspace& w) { return w.id == id; });
  };
  if (view.workspaces.empty() || named(view.selected_workspace) != view.workspaces.end()) return;
  auto current = named(view.current_workspace);
  view.selected_workspace =
      current != view.workspaces.end() ? current->id : view.workspaces.front().id;
}

// The message lists of the document by conversation, in key order, and whether each changed
// since `since`: one walk over the lists instead of a lookup per conversation.
class MessageLists {
 public:
  MessageLists(const crdt::Document& doc, std::uint64_t since) {
    const std::optional<crdt::ObjId> messages = doc::get_map(doc, crdt::ROOT, "messages");
    if (!messages) return;
    doc.for_each_entry(*messages, [&](std::string_view key, const crdt::ValueView& value) {
      if (value.object_type() == crdt::ObjType::List) {
        lists_.push_back({std::string(key), since == 0 || doc.change_stamp(value) > since});
      }
    });
  }
  // Whether the conversation's list changed; none when it has no list.
  std::optional<bool> changed(std::string_view conversation) const {
    auto it = std::lower_bound(lists_.begin(), lists_.end(), conversation,
                               [](const List& l, std::string_view c) { return l.name < c; });
    if (it == lists_.end() || it->name != conversation) return std::nullopt;
    return it->changed;
  }

 private:
  struct List {
    std::string name;
    bool changed = false;
  };
  std::vector<List> lists_;
};

// Keeps a conversation's top-level count and the people its records name in step with the
// records as they are dropped and read; notes when a person comes or goes.
class SourceCounts final : public doc::RereadObserver {
 public:
  SourceCounts(ConversationSource& source, bool& people_changed)
      : source_(source), people_changed_(people_changed) {}
  void dropping(const doc::ChatMessage& old) override {
    if (!old.parent && source_.top_level > 0) --source_.top_level;
    uncount(old.author);
    for (const doc::Reaction& r : old.reactions) {
      for (const std::string& user : r.users) uncount(user);
    }
  }
  void read(const doc::ChatMessage& record) override {
    if (!record.parent) ++source_.top_level;
    count(record.author);
    for (const doc::Reaction& r : record.reactions) {
      for (const std::string& user : r.users) count(user);
    }
  }

 private:
  void count(const std::string& person) {
    if (++source_.people[person] == 1) people_changed_ = true;
  }
  void uncount(const std::string& person) {
    auto it = source_.people.find(person);
    if (it != source_.people.end() && --it->second == 0) {
      source_.people.erase(it);
      people_changed_ = true;
    }
  }
  ConversationSource& source_;
  bool& people_changed_;
};

// What reading the messages changed.
struct MessageChanges {
  std::set<std::string, std::less<>> conversations;  // whose records changed
  std::set<std::string, std::less<>> people;         // whose people came or went
  bool open = false;                                 // the open list changed
};

// The records of the open list are those of `current`: the list that held another
// conversation's records hands them back to its part (or drops them), and takes this one's.
bool switch_open_list(ViewSources& src, ChatView& view, bool list_touched) {
  const std::string& current = view.current_conversation;
  if (src.open == current && !list_touched) return false;
  std::vector<doc::ChatMessage>* back = view.all_messages.part(src.open);
  if (back && !list_touched) {
    *back = std::move(view.messages);
  } else {
    // Records no part holds (or that someone else put there): nothing is known about them.
    src.sources.erase(src.open);
    if (back) back->clear();
  }
  view.messages.clear();
  if (std::vector<doc::ChatMessage>* part = view.all_messages.part(current)) {
    view.messages = std::move(*part);
    part->clear();
  } else {
    src.sources.erase(current);
  }
  src.open = current;
  return true;
}

// Reads again the conversations whose message lists changed since `since` (all of them
// when `since` is 0, and those never read), the open one into the view's messages.
MessageChanges read_messages(ViewSources& src, ChatView& view, const crdt::Document& doc,
                             std::uint64_t since, bool open_switched) {
  MessageChanges changes;
  const MessageLists lists(doc, since);
  // What was written under each list since: a list read then is read again there only.
  const std::optional<doc::MessageWrites> writes =
      since == 0 ? std::nullopt : doc::MessageWrites::since(doc, since);
  const std::size_t open_before = view.messages.size();
  bool open_appended = true;
  // Whether a conversation's records may have changed: never read, or its list changed, or it
  // has none left and records to drop.
  const auto may_change = [&](const std::string& conversation,
                              const std::vector<doc::ChatMessage>* records) {
    const std::optional<bool> changed = lists.changed(conversation);
    if (changed && *changed) return true;
    if (!src.sources.contains(conversation)) return true;
    return !changed && records && !records->empty();
  };
  const auto read = [&](const std::string& conversation, std::vector<doc::ChatMessage>& records) {
    auto [it, fresh] = src.sources.try_emplace(conversation);
    if (fresh) records.clear();
    bool people_changed = false;
    SourceCounts counts(it->second, people_changed);
    const doc::RereadResult r =
        doc::reread_messages(doc, conversation, records, it->second.records, src.next_version,
                             counts, writes && !fresh ? writes->of(doc, conversation) : nullptr);
    if (people_changed) changes.people.insert(conversation);
    if (!r.changed) return;
    changes.conversations.insert(conversation);
    if (&records == &view.messages) {
      changes.open = true;
      open_appended = r.appended;
    }
  };
  bool open_listed = false;
  for (const doc::Channel& c : view.conversations) {
    if (c.id == src.open) {
      open_listed = true;
      if (may_change(c.id, &view.messages)) read(c.id, view.messages);
    } else {
      const std::optional<bool> changed = lists.changed(c.id);
      if (changed && !*changed && src.sources.contains(c.id)) continue;
      if (std::vector<doc::ChatMessage>* part = view.all_messages.part(c.id);
          part && may_change(c.id, part)) {
        read(c.id, *part);
      }
    }
  }
  if (!open_listed && may_change(src.open, &view.messages)) read(src.open, view.messages);

  if (open_switched || changes.open) {
    ++src.open_generation;
    auto open = src.sources.find(src.open);
    src.open_top_level = open == src.sources.end() ? 0 : open->second.top_level;
    if (!open_switched && open_appended) {
      src.open_ids.add(view.messages, open_before);
    } else {
      src.open_ids.rebuild();
    }
  }
  // Conversations no longer listed leave nothing behind.
  std::erase_if(src.sources, [&](const auto& entry) {
    return entry.first != src.open && view.all_messages.part(entry.first) == nullptr;
  });
  return changes;
}

void fill_unread_counts(ChatApp& app, const crdt::Document& doc, bool every,
                        const MessageChanges& changes) {
  ChatView& view = app.view;
  for (doc::Channel& c : view.conversations) {
    if (!every && !changes.conversations.contains(c.id)) continue;
    c.unread =
        c.id == view.current_conversation ? 0 : doc::unread_count(doc, c.id, app.local_person.id);
  }
}

void read_call_participants(ChatApp& app, const crdt::Document& doc) {
  app.call_participants.clear();
  for (const doc::Channel& c : app.view.conversations) {
    if (!is_voice_conversation(app, c)) continue;
    std::vector<doc::CallParticipant> participants = doc::list_call_participants(doc, c.id);
    if (!participants.empty()) app.call_participants[c.id] = std::move(participants);
  }
}

// The people of the current workspace: the local person and its former ids, everyone whose
// message or reaction is in one of its conversations, and everyone in one of its calls.
void collect_workspace_people(ChatApp& app, const ViewSources& src) {
  ChatView& view = app.view;
  std::set<std::string_view> ids;
  ids.insert(app.local_person.id);
  ids.insert(app.self_aliases.begin(), app.self_aliases.end());
  for (const doc::Channel& c : view.conversations) {
    if (!in_current_workspace(app, c)) continue;
    auto it = src.sources.find(c.id);
    if (it == src.sources.end()) continue;
    for (const auto& [person, count] : it->second.people) ids.insert(person);
  }
  for (const auto& [conversation, participants] : app.call_participants) {
    for (const doc::CallParticipant& p : participants) ids.insert(p.user);
  }
  view.workspace_people.clear();
  bool has_local = false;
  for (const doc::Person& p : view.people) {
    if (!ids.contains(p.id)) continue;
    has_local = has_local || is_local_user(app, p.id);
    view.workspace_people.push_back(p);
  }
  if (!has_local) {
    const LocalPerson& me = app.local_person;
    view.workspace_people.push_back(doc::Person{me.id, me.name, me.initials,
                                                static_cast<std::int64_t>(me.color_idx), false,
                                                doc::PresenceStatus::Online});
  }
  std::stable_sort(view.workspace_people.begin(), view.workspace_people.end(),
                   [](const doc::Person& a, const doc::Person& b) {
                     if (a.name != b.name) return a.name < b.name;
                     return a.id < b.id;
                   });
}

// A stored draft moves into its composer only when it changed under it: another conversation or
// thread, a sent message, another window or a peer. What the user types is stored as it is
// typed, so it is not written back into the composer it came from.
void take_stored_draft(vesk_ui::TextInput& composer, const std::string& stored) {
  if (composer.text() != stored) composer.set_text(stored);
}

void sync_drafts(ChatApp& app, const crdt::Document& doc) {
  ChatView& view = app.view;
  view.composer_draft = doc::draft_text(doc, view.current_conversation);
  take_stored_draft(app.composer, view.composer_draft);
  const doc::Channel* current = find_channel(app, view.current_conversation);
  app.composer.set_placeholder("Message #" + (current ? current->name : std::string()));
  app.composer.set_local_author(app.local_person.id);

  const std::optional<std::string> thread_key = thread_draft_key(app);
  view.thread_draft = thread_key ? doc::draft_text(doc, *thread_key) : std::string();
  take_stored_draft(app.thread_composer, view.thread_draft);
  app.thread_composer.set_placeholder("Reply…");
  app.thread_composer.set_local_author(app.local_person.id);

  if (app.pending_composer_text) {
    std::string text = std::move(*app.pending_composer_text);
    app.pending_composer_text.reset();
    app.composer.set_text_with_cursor(text, text.size());
    view.composer_draft = std::move(text);
  }
}

// The view's lists, read again where the document or the selection changed since `src` was
// taken, and the current ids repaired.
void read_view(ChatApp& app, const crdt::Document& doc, std::uint64_t since) {
  ChatView& view = app.view;
  ViewSources& src = app.view_sources;
  const auto again = [&](std::string_view key, const ListMark& mark, const ListMark& now) {
    return mark != now || collection_changed(doc, key, since);
  };
  if (again("workspaces", src.workspaces, ListMark::of(view.workspaces))) {
    view.workspaces = doc::list_workspaces(doc);
  }
  const bool channels_read = again("channels", src.conversations, ListMark::of(view.conversations));
  if (channels_read) view.conversations = doc::list_channels(doc);
  if (again("categories", src.categories, ListMark::of(view.categories))) {
    view.categories = doc::list_categories(doc);
  }
  const bool people_read = again("users", src.people, ListMark::of(view.people));
  if (people_read) view.people = doc::list_people(doc);

  repair_selected_workspace(view);
  choose_current_conversation(app);
  const bool workspace_changed = view.current_workspace != src.current_workspace;
  const bool open_changed = view.current_conversation != src.current_conversation;
  const bool me_changed = !same_person(app.local_person, src.me);

  if (channels_read) {
    std::vector<std::string_view> ids;
    ids.reserve(view.conversations.size());
    for (const doc::Channel& c : view.conversations) ids.push_back(c.id);
    view.all_messages.arrange(ids);
  }
  const bool open_switched =
      switch_open_list(src, view, src.messages != ListMark::of(view.messages));
  view.all_messages.set_open(src.open);
  MessageChanges changes;
  if (channels_read || open_switched || collection_changed(doc, "messages", since)) {
    changes = read_messages(src, view, doc, since, open_switched);
  }

  fill_unread_counts(
      app, doc,
      channels_read || open_changed || me_changed || collection_changed(doc, "read", since),
      changes);

  const bool participants_read = channels_read || workspace_changed ||
                                 collection_changed(doc, "voice", since) ||
                                 app.call_participants != src.participants;
  if (participants_read) read_call_participants(app, doc);

  const bool workspace_people_changed =
      !changes.people.empty() &&
      std::any_of(view.conversations.begin(), view.conversations.end(), [&](const doc::Channel& c) {
        return in_current_workspace(app, c) && changes.people.contains(c.id);
      });
  if (people_read || channels_read || workspace_changed || me_changed || participants_read ||
      workspace_people_changed || app.self_aliases != src.aliases ||
      src.workspace_people != ListMark::of(view.workspace_people)) {
    collect_workspace_people(app, src);
  }
}

// What this refresh read, for the next one to compare with.
void remember_sources(ChatApp& app, const crdt::Document& doc, std::uint64_t stamp) {
  ViewSources& src = app.view_sources;
  const ChatView& view = app.view;
  src.doc = &doc;
  src.actor = doc.get_actor();
  src.stamp = stamp;
  src.read = true;
  src.current_workspace = view.current_workspace;
  src.selected_workspace = view.selected_workspace;
  src.current_conversation = view.current_conversation;
  src.me = app.local_person;
  src.aliases = app.self_aliases;
  src.participants = app.call_participants;
  src.workspaces = ListMark::of(view.workspaces);
  src.conversations = ListMark::of(view.conversations);
  src.categories = ListMark::of(view.categories);
  src.people = ListMark::of(view.people);
  src.workspace_people = ListMark::of(view.workspace_people);
  src.messages = ListMark::of(view.messages);
}

// Nothing the view reads changed since it was read.
bool view_is_current(const ChatApp& app, const crdt::Document& doc, std::uint64_t stamp) {
  const ViewSources& src = app.view_sources;
  const ChatView& view = app.view;
  return stamp == src.stamp && view.current_workspace == src.current_workspace &&
         view.selected_workspace == src.selected_workspace &&
         view.current_conversation == src.current_conversation &&
         same_person(app.local_person, src.me) && app.self_aliases == src.aliases &&
         app.call_participants == src.participants &&
         src.workspaces == ListMark::of(view.workspaces) &&
         src.conversations == ListMark::of(view.conversations) &&
         src.categories == ListMark::of(view.categories) &&
         src.people == ListMark::of(view.people) &&
         src.workspace_people == ListMark::of(view.workspace_people) &&
         src.messages == ListMark::of(view.messages) && src.doc == &doc;
}

}  // namespace

void refresh_view(ChatApp& app, const crdt::Document& doc) {
  ViewSources& src = app.view_sources;
  const std::uint64_t stamp = doc.change_stamp();
  // Stamps of another document (or of this one before a load replaced it) say nothing.
  const bool known =
      src.read && src.doc == &doc && src.actor == doc.get_actor() && stamp >= src.stamp;
  if (!known) src.reset();
  if (!known || !view_is_current(app, doc, stamp)) {
    read_view(app, doc, known ? src.stamp : 0);
    remember_sources(app, doc, stamp);
  }
  sync_drafts(app, doc);
  sync_input_states(app);
}

}  // namespace chat::app
