// The view is kept from refresh to refresh and read again only where the document or the
// selection changed. After every step of long random runs of what people and peers do (sends,
// edits, deletes, reactions, renames and moves of conversations, calls, drafts, reads, merges of a
// second copy's changes, switches of conversation, workspace, thread and identity), the kept view
// equals a view read from scratch by a new window, field by field, and the message list laid out
// from it shows what the new window's list shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/chat_view.hpp"
#include "app/draw/message_list.hpp"
#include "doc/call_writers.hpp"
#include "doc/message_readers.hpp"
#include "doc/message_writers.hpp"
#include "doc/people.hpp"
#include "doc/readers.hpp"
#include "doc/seeds.hpp"
#include "doc/structure_writers.hpp"
#include "window_test_support.hpp"

namespace chat::app {
namespace {

// What a window brings to a refresh besides the document.
struct Selection {
  // The inputs other than the document that refresh_view reads from a window.
  std::string workspace, selected, conversation;
  std::optional<std::string> thread;
  LocalPerson me;
  std::vector<std::string> aliases;

  // Taken from the kept window before its refresh, so the fresh window starts from the same
  // inputs.
  static Selection of(const ChatApp& app) {
    return {app.view.current_workspace,
            app.view.selected_workspace,
            app.view.current_conversation,
            app.open_thread,
            app.local_person,
            app.self_aliases};
  }
  void apply(ChatApp& app) const {
    app.view.current_workspace = workspace;
    app.view.selected_workspace = selected;
    app.view.current_conversation = conversation;
    app.open_thread = thread;
    app.local_person = me;
    app.self_aliases = aliases;
  }
};

// Compares field by field so that a failure names the differing field. Call participants and the
// composers' text and placeholder are checked too, because refresh writes them outside the view.
void expect_same_view(const ChatApp& kept, const ChatApp& fresh, const std::string& step) {
  const ChatView& a = kept.view;
  const ChatView& b = fresh.view;
  EXPECT_EQ(a.workspaces, b.workspaces) << step;
  EXPECT_EQ(a.conversations, b.conversations) << step;
  EXPECT_EQ(a.categories, b.categories) << step;
  EXPECT_EQ(a.workspace_people, b.workspace_people) << step;
  EXPECT_EQ(a.messages, b.messages) << step;
  EXPECT_EQ(a.all_messages, b.all_messages) << step;
  EXPECT_EQ(a.people, b.people) << step;
  EXPECT_EQ(a.composer_draft, b.composer_draft) << step;
  EXPECT_EQ(a.thread_draft, b.thread_draft) << step;
  EXPECT_EQ(a.current_workspace, b.current_workspace) << step;
  EXPECT_EQ(a.selected_workspace, b.selected_workspace) << step;
  EXPECT_EQ(a.current_conversation, b.current_conversation) << step;
  EXPECT_EQ(kept.call_participants, fresh.call_participants) << step;
  EXPECT_EQ(kept.composer.text(), fresh.composer.text()) << step;
  EXPECT_EQ(kept.composer.placeholder(), fresh.composer.placeholder()) << step;
  EXPECT_EQ(kept.thread_composer.text(), fresh.thread_composer.text()) << step;
}

// The view against the readers themselves, which neither window's cache can share a fault with.
void expect_readers_agree(const ChatApp& app, const crdt::Document& doc, const std::string& step) {
  const ChatView& v = app.view;
  // The open conversation's list must equal a direct load of that conversation.
  EXPECT_EQ(v.messages, doc::load_messages(doc, v.current_conversation)) << step;
  std::vector<doc::ChatMessage> all;
  // all_messages must be every listed conversation's messages concatenated in the order the
  // conversations are listed.
  for (const doc::Channel& c : v.conversations) {
    for (doc::ChatMessage& m : doc::load_messages(doc, c.id)) all.push_back(std::move(m));
  }
  EXPECT_EQ(v.all_messages, all) << step;
  std::vector<doc::Channel> channels = doc::list_channels(doc);
  for (doc::Channel& c : channels) {
    // The open conversation counts zero unread; every other one is counted for the local person's
    // id.
    c.unread =
        c.id == v.current_conversation ? 0 : doc::unread_count(doc, c.id, app.local_person.id);
  }
  EXPECT_EQ(v.conversations, channels) << step;
  // The kept id index finds each message where a plain search does, and nothing else.
  for (const doc::ChatMessage& m : v.messages) {
    const auto first = std::find_if(v.messages.begin(), v.messages.end(),
                                    [&](const doc::ChatMessage& o) { return o.id == m.id; });
    // find_message must return the address of the first message with that id inside the kept
    // vector, so the index has to follow every reload or reallocation of that vector.
    ASSERT_EQ(find_message(app, m.id), &*first) << step << " " << m.id;
  }
  EXPECT_EQ(find_message(app, "m_never_written"), nullptr) << step;
}

// The two lists at the newest message: the same rows shown, in the same places, with the same
// parts; every row both have measured has one height.
void expect_same_list(ChatApp& kept, ChatApp& fresh, vesk_ui::TextRenderer& text,
                      const std::string& step) {
  const vesk_ui::Theme theme = vesk_ui::Theme::dark();
  ListGeometry g;
  g.left = 0;
  g.right = 700;
  g.area = {0, 60, 700, 560};
  g.text_x = 70;
  g.text_width = 612;
  // Both windows are scrolled to the bottom and set to follow the newest message, so their layouts
  // start from the same position and can be compared row by row.
  for (ChatApp* app : {&kept, &fresh}) {
    app->scroll_offset = 0;
    app->follow_latest = true;
  }
  const MessageListLayout a = layout_message_list(kept, text, theme, g);
  const MessageListLayout b = layout_message_list(fresh, text, theme, g);
  // Compares where the content ends rather than where it begins.
  EXPECT_EQ(a.content_top + a.content_height, b.content_top + b.content_height) << step;
  EXPECT_EQ(a.shown_top, b.shown_top) << step;
  ASSERT_EQ(a.shown.size(), b.shown.size()) << step;
  for (std::size_t i = 0; i < a.shown.size(); ++i) {
    EXPECT_EQ(a.shown[i].index, b.shown[i].index) << step;
    EXPECT_EQ(a.shown[i].height, b.shown[i].height) << step;
    EXPECT_EQ(a.shown[i].row.id, b.shown[i].row.id) << step;
    EXPECT_EQ(a.shown[i].row.first, b.shown[i].row.first) << step;
    EXPECT_EQ(a.shown[i].row.thread_h, b.shown[i].row.thread_h) << step;
  }
  ASSERT_EQ(kept.list_rows.size(), fresh.list_rows.size()) << step;
  for (std::size_t r = 0; r < kept.list_rows.size(); ++r) {
    const ListRow& x = kept.list_rows[r];
    const ListRow& y = fresh.list_rows[r];
    EXPECT_EQ(x.index, y.index) << step;
    EXPECT_EQ(x.first, y.first) << step;
    EXPECT_EQ(x.thread, y.thread) << step;
    // Only rows measured in both windows must agree on height; a row measured in just one window
    // is skipped.
    if (x.measured && y.measured) {
      EXPECT_EQ(x.height, y.height) << step << " row " << r;
    }
  }
}

// One random run of people, a peer and the window's user.
class RandomRun {
 public:
  // The peer is forked from the seeded document, so the two start equal and diverge until merged.
  explicit RandomRun(unsigned seed) : rng_(seed) {
    doc::seed_demo_content(doc_);
    peer_ = doc_.fork();
  }

  crdt::Document& doc() { return doc_; }

  // One thing done, in the window's document or in the peer's, described for failure messages.
  std::string step(ChatApp& app) {
    // what runs from 0 to 21. Values 0 to 5 change the peer, and every other value acts on the
    // window's document. Folding by 11 gives the case: what = 3 reacts in the peer, what = 14
    // reacts in the window's document, and 6 or 17 merges.
    const int what = pick(22);
    // A peer's change now and then, merged in some steps later.
    crdt::Document& target = what < 6 ? peer_ : doc_;
    switch (what % 11) {
      case 0:
        return send(target);
      case 1:
        return edit(target);
      case 2:
        return remove(target);
      case 3:
        return react(target);
      case 4:
        return restructure(target);
      case 5:
        return people_and_calls(target);
      case 6:
        // The peer's changes are merged into the window's document; half the time the merge also
        // goes back, so the peer sees the window's changes.
        EXPECT_TRUE(doc_.merge(peer_).ok());
        if (pick(2) == 0) {
          EXPECT_TRUE(peer_.merge(doc_).ok());
        }
        return "merge";
      case 7:
      case 8:
        return select(app);
      case 9:
        return draft(app);
      default:
        return send(target);
    }
  }

 private:
  // Uniform over 0 to n - 1 inclusive; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <typename T>
  const T& one_of(const std::vector<T>& items) {
    // items must not be empty; conversations() always holds at least "c_nochannel".
    return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
  }

  std::vector<std::string> conversations(const crdt::Document& doc) {
    std::vector<std::string> ids;
    for (const doc::Channel& c : doc::list_channels(doc)) ids.push_back(c.id);
    ids.push_back("c_nochannel");  // messages whose conversation has no record
    return ids;
  }
  std::vector<doc::ChatMessage> messages(const crdt::Document& doc, std::string& channel) {
    // channel is an out parameter: the caller needs it to name the conversation in the writes.
    channel = one_of(conversations(doc));
    return doc::load_messages(doc, channel);
  }
  std::string person() {
    static const std::vector<std::string> people = {"u_me",    "u_maya",  "u_jonas",
                                                    "u_priya", "u_tomas", "u_new"};
    return one_of(people);
  }

  std::string send(crdt::Document& doc) {
    const std::string channel = one_of(conversations(doc));
    doc::NewMessage m;
    m.author = person();
    m.ts = 1782480000 + pick(4000);
    // One send in five has empty text; the rest add 0 to 89 x's so that messages wrap to differing
    // line counts.
    m.text = pick(5) == 0 ? "" : "said " + std::to_string(pick(1000)) + std::string(pick(90), 'x');
    if (pick(4) == 0) m.reactions = {{"\U0001F44D", {person()}}};
    if (pick(6) == 0) {
      m.text += " @Maya";
      // The mention covers the last five characters, "@Maya". For example, "said 7" becomes "said
      // 7 @Maya", 12 characters, so the mention starts at offset 7 with length 5.
      m.mentions = {actions::Mention{"u_maya", m.text.size() - 5, 5, false}};
    }
    const std::vector<doc::ChatMessage> there = doc::load_messages(doc, channel);
    // One send in three, when the conversation has messages, replies to one of them as its parent.
    if (!there.empty() && pick(3) == 0) m.parent = one_of(there).id;
    doc::insert_message_with_new_id(doc, channel, m);
    return "send in " + channel;
  }
  std::string edit(crdt::Document& doc) {
    std::string channel;
    const std::vector<doc::ChatMessage> ms = messages(doc, channel);
    if (ms.empty()) return "edit: nothing";
    const doc::ChatMessage& m = one_of(ms);
    if (pick(4) == 0) {
      // Pins or unpins with equal odds, without checking the message's current state.
      doc::pin_message(doc, channel, m.id, pick(2) == 0);
      return "pin " + m.id;
    }
    doc::put_message_text(doc, channel, m.id, "edited " + std::string(pick(200), 'e'), 1782490000);
    return "edit " + m.id;
  }
  std::string remove(crdt::Document& doc) {
    std::string channel;
    const std::vector<doc::ChatMessage> ms = messages(doc, channel);
    if (ms.empty()) return "delete: nothing";
    const std::string id = one_of(ms).id;
    doc::delete_message(doc, channel, id);
    return "delete " + id;
  }
  std::string react(crdt::Document& doc) {
    std::string channel;
    const std::vector<doc::ChatMessage> ms = messages(doc, channel);
    if (ms.empty()) return "react: nothing";
    const doc::ChatMessage& m = one_of(ms);
    static const std::vector<std::string> emoji = {"\U0001F44D", "\U0001F389", "\u2764"};
    if (pick(3) == 0) {
      // A reaction may be removed that was never placed.
      doc::remove_reaction(doc, channel, m.id, one_of(emoji), person());
    } else {
      doc::put_reaction(doc, channel, m.id, one_of(emoji), person());
    }
    return "react to " + m.id;
  }
  std::string restructure(crdt::Document& doc) {
    const std::vector<doc::Channel> channels = doc::list_channels(doc);
    const doc::Channel& c = one_of(channels);
    switch (pick(7)) {
      case 0:
        doc::rename_channel(doc, c.id, "renamed-" + std::to_string(pick(100)));
        return "rename " + c.id;
      case 1: {
        const std::vector<doc::Category> categories = doc::list_categories(doc);
        const std::string to = one_of(categories).id;
        doc::move_channel_to_category(doc, c.id, to);
        return "move " + c.id + " to " + to;
      }
      case 2:
        doc::archive_channel(doc, c.id, pick(2) == 0);
        return "archive " + c.id;
      case 3:
        doc::reorder_channel(doc, c.id, pick(2) == 0);
        return "reorder " + c.id;
      case 4: {
        // Ids come from 0 to 999, so the same id can come up again in later steps.
        const std::string id = "c_made_" + std::to_string(pick(1000));
        doc::create_channel(doc, one_of(std::vector<std::string>{"ws_acme", "ws_vesk"}), c.category,
                            id, "made", doc::ChannelKind::Text);
        return "create " + id;
      }
      case 5:
        // Only one in three draws of this case deletes; the rest leave the conversation as it is.
        if (pick(3) != 0) return "keep " + c.id;
        doc::delete_channel(doc, c.id);
        return "delete conversation " + c.id;
      default:
        // Marks read for either u_me or u_local, the kept window's own person, so unread counts
        // change for both.
        doc::mark_read(doc, c.id, pick(2) == 0 ? "u_me" : "u_local", pick(30));
        return "read " + c.id;
    }
  }
  std::string people_and_calls(crdt::Document& doc) {
    switch (pick(4)) {
      case 0:
        doc::put_person(doc, person(), "Name " + std::to_string(pick(50)), "NN", pick(8),
                        static_cast<doc::PresenceStatus>(pick(4)));
        return "person";
      case 1:
        // Joins either call but leaves only c_huddle, so c_standup's participants only grow.
        doc::join_call(doc, pick(2) == 0 ? "c_huddle" : "c_standup", person());
        return "join call";
      case 2:
        doc::leave_call(doc, "c_huddle", person());
        return "leave call";
      default:
        doc::set_call_state(doc, "c_huddle", person(), pick(2) == 0, pick(2) == 0, false, false);
        return "call state";
    }
  }
  std::string select(ChatApp& app) {
    switch (pick(6)) {
      case 0:
        // May open "c_nochannel", a conversation with messages but no record.
        app.view.current_conversation = one_of(conversations(doc_));
        return "open " + app.view.current_conversation;
      case 1:
        app.view.current_workspace =
            one_of(std::vector<std::string>{"ws_acme", "ws_vesk", "ws_jam", "ws_gone"});
        return "workspace " + app.view.current_workspace;
      case 2: {
        const std::vector<doc::ChatMessage> ms =
            doc::load_messages(doc_, app.view.current_conversation);
        // Closes the thread when the conversation is empty, and otherwise one time in three.
        if (ms.empty() || pick(3) == 0) {
          app.open_thread.reset();
          return "close thread";
        }
        app.open_thread = one_of(ms).id;
        return "thread " + *app.open_thread;
      }
      case 3:
        app.local_person.name = "Me " + std::to_string(pick(5));
        app.local_person.color_idx = static_cast<std::uint64_t>(pick(8));
        return "rename me";
      case 4:
        // Toggles between no aliases and the single alias "u_me".
        if (app.self_aliases.empty()) {
          app.self_aliases.push_back("u_me");
        } else {
          app.self_aliases.clear();
        }
        return "aliases";
      default:
        app.view.selected_workspace = one_of(std::vector<std::string>{"ws_acme", "ws_jam", ""});
        return "select " + app.view.selected_workspace;
    }
  }
  std::string draft(ChatApp& app) {
    std::string key = app.view.current_conversation;
    // A thread draft's key is the conversation id, then "::t::", then the thread id. Half the
    // time, when a thread is open, the draft goes to the thread.
    if (app.open_thread && pick(2) == 0) key += "::t::" + *app.open_thread;
    doc::set_draft_text(doc_, key, "draft " + std::to_string(pick(100)));
    return "draft " + key;
  }

  // Seeded once per run, so every seed repeats the same run of steps.
  std::mt19937 rng_;
  crdt::Document doc_;
  crdt::Document peer_;
};

TEST(ViewRefresh, TheKeptViewEqualsAFreshOneAfterEveryStepOfRandomRuns) {
  vesk_ui::TextRenderer text;
  for (unsigned seed : {1u, 2u, 3u}) {
    RandomRun run(seed);
    // The kept window lives through all the steps and so carries its cache across them; a fresh
    // window is made at every step.
    auto kept = testing::interactive_app({"u_local", "Lee Local", "LL", 3});
    kept->view.current_workspace = "ws_acme";
    kept->view.current_conversation = "c_crit";
    // A run stops at its first failure so that one fault does not flood the output with follow-on
    // failures.
    for (int i = 0; i < 400 && !HasFailure(); ++i) {
      const std::string what = run.step(*kept);
      const std::string step =
          "seed " + std::to_string(seed) + " step " + std::to_string(i) + ": " + what;
      // Captured before the kept window's refresh, so both windows refresh from the same
      // selection.
      const Selection before = Selection::of(*kept);
      refresh_view(*kept, run.doc());
      auto fresh = testing::interactive_app();
      before.apply(*fresh);
      refresh_view(*fresh, run.doc());
      expect_same_view(*kept, *fresh, step);
      expect_readers_agree(*kept, run.doc(), step);
      expect_same_list(*kept, *fresh, text, step);
    }
  }
}

// Nothing changed: the refresh hands back the same lists, not lists read again.
TEST(ViewRefresh, WithNothingChangedTheListsAreKept) {
  crdt::Document doc;
  doc::seed_demo_content(doc);
  auto app = testing::interactive_app();
  refresh_view(*app, doc);
  // The buffers' addresses show whether the lists were handed back as they were or read again.
  const doc::ChatMessage* first = app->view.messages.data();
  const doc::Channel* conversations = app->view.conversations.data();
  // An unchanged open_generation shows that the open conversation was not read again.
  const std::uint64_t generation = app->view_sources.open_generation;
  refresh_view(*app, doc);
  EXPECT_EQ(app->view.messages.data(), first);
  EXPECT_EQ(app->view.conversations.data(), conversations);
  EXPECT_EQ(app->view_sources.open_generation, generation);
  // A draft typed changes only the drafts.
  doc::set_draft_text(doc, app->view.current_conversation, "typing");
  refresh_view(*app, doc);
  EXPECT_EQ(app->view.composer_draft, "typing");
  EXPECT_EQ(app->view.conversations.data(), conversations);
  EXPECT_EQ(app->view_sources.open_generation, generation);
}

}  // namespace
}  // namespace chat::app
