/*
 * Tests the chat search provider built from a document's view lists. It checks how hits rank for
 * whole words, word pieces, other letter cases and emoji, and that a query returns at most 256
 * hits while cursor paging walks past that cap. It also checks that hit addresses resolve into
 * resources that each carry one "open" action, and what happens with no catalog or a cancelled
 * build. provider_of runs a document through testing::view_lists and build_search_catalog, demo
 * seeds the demo content, and ids keeps hit order so rankings can be compared. A catalog value
 * read through catalog() shares state with the provider, so changing it changes later queries and
 * makes earlier cursors stale.
 */
#include "actions/search_provider.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "resource_test_support.hpp"

namespace chat::actions {
namespace {

using testing::operation_of;
using testing::trigger;
namespace O = chat_operation;

// This overload takes no stop token and gives the provider directly; the overload that takes a
// token, used in the last test, gives an optional instead.
ChatSearchProvider provider_of(const crdt::Document& doc) {
  testing::ViewLists v = testing::view_lists(doc);
  return build_search_catalog(v.categories, v.conversations, v.workspaces, v.messages, v.people);
}

crdt::Document demo() {
  crdt::Document doc;
  doc::seed_demo_content(doc);
  return doc;
}

// The order of the hits is kept, because the cases below compare rankings and not sets.
std::vector<std::string> ids(const std::vector<vesk_ui::SearchHit>& hits) {
  std::vector<std::string> out;
  for (const vesk_ui::SearchHit& hit : hits) out.push_back(hit.entry.id);
  return out;
}

TEST(ChatSearchProvider, FindsTheDemoByWordsPiecesCaseAndEmoji) {
  ChatSearchProvider provider = provider_of(demo());
  EXPECT_EQ(provider.name(), "Chat");
  ASSERT_TRUE(provider.stats().has_value());
  // 39 is the count of entries of every kind that the seeded demo content yields: workspaces,
  // categories, channels, people and messages together.
  EXPECT_EQ(provider.stats()->entries, 39u);
  struct Case {
    const char* query;
    std::vector<std::string> first;  // the first hits, in order
  };
  const std::vector<Case> cases = {
      // Whole words rank first, newest first among them.
      {"filmstrip", {"chat.message:m_stage", "chat.message:m_open"}},
      {"FILMSTRIP", {"chat.message:m_stage", "chat.message:m_open"}},
      {"film", {"chat.message:m_stage", "chat.message:m_open"}},
      // The person, then the messages written by her or naming her, newest first.
      {"priya", {"chat.person:u_priya", "chat.message:m_stage", "chat.message:m_clip"}},
      {"crit", {"chat.channel:c_crit"}},
      {"Wëekend Jam",
       {"chat.workspace:ws_jam", "chat.channel:c_ideas", "chat.channel:c_music",
        "chat.category:cat_jam_main"}},
      {"\U0001F44B", {}},
      {"overlay png", {"chat.message:m_concept"}},
      {"no such words", {}},
  };
  for (const Case& c : cases) {
    std::vector<vesk_ui::SearchHit> hits = provider.query(c.query, 10);
    std::vector<std::string> got = ids(hits);
    // Only the leading hits are compared: the result is cut to the length of the expected list. A
    // case that expects an empty list therefore checks nothing here, which is why the wave's
    // single hit is checked again after the loop.
    got.resize(std::min(got.size(), c.first.size()));
    EXPECT_EQ(got, c.first) << c.query;
  }
  // The welcome message holds the wave: it is the one hit.
  std::vector<vesk_ui::SearchHit> wave = provider.query("\U0001F44B", 10);
  ASSERT_EQ(wave.size(), 1u);
  // A message subtitle joins author name, channel and workspace with middle dots, in that order.
  EXPECT_EQ(wave[0].entry.subtitle, "Lena Fischer \u00B7 #general \u00B7 Acme Design");
}

TEST(ChatSearchProvider, PagesAreCappedAt256AndWalkWithCursors) {
  crdt::Document doc;
  doc::put_workspace(doc, "w", "Home", "H", 0, 0);
  doc::put_channel(doc, "c", "w", "", "journal", "", doc::ChannelKind::Text, 0);
  // The 300 messages get timestamps 0 to 299, so m299 is the newest and should rank first among
  // hits that match equally.
  for (int i = 0; i < 300; ++i) {
    doc::NewMessage m;
    m.author = "u";
    m.ts = i;
    m.text = "note " + std::to_string(i);
    doc::insert_message(doc, "c", "m" + std::to_string(i), m);
  }
  ChatSearchProvider provider = provider_of(doc);
  // Even though 1000 hits are asked for, one query stops at 256; a smaller limit such as 3 is
  // honoured exactly.
  EXPECT_EQ(provider.query("note", 1000).size(), 256u);
  EXPECT_EQ(provider.query("note", 3).size(), 3u);
  vesk_ui::SearchPage first = provider.query_with_limit("note", 1000);
  EXPECT_EQ(first.hits.size(), 256u);
  EXPECT_EQ(first.total, 256u);
  // The capped page reports a total of 256 and no next cursor, so query_with_limit cannot be used
  // to reach the remaining 44 messages.
  EXPECT_FALSE(first.next.has_value());
  EXPECT_EQ(first.hits[0].entry.id, "chat.message:m299");

  // Further pages through the catalog's own paging: all 300, once each.
  std::vector<std::string> all;
  std::optional<vesk_ui::SearchCursor> cursor;
  // The loop ends when a page comes back without a next cursor. Each cursor it hands out must
  // still be current, because the catalog is not changed while the loop runs.
  do {
    vesk_ui::SearchPage page = provider.query_page("note", cursor, 128, 1000);
    for (const auto& hit : page.hits) all.push_back(hit.entry.id);
    cursor = page.next;
    if (cursor) {
      EXPECT_TRUE(provider.cursor_is_current(*cursor));
    }
  } while (cursor);
  EXPECT_EQ(all.size(), 300u);
  // Collecting the ids into a set proves that no message came twice across the pages, and the
  // count of 300 proves that none was skipped.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 300u);
}

TEST(ChatSearchProvider, HitsOpenThroughTheirResources) {
  crdt::Document doc = testing::resource_document();
  ChatSearchProvider provider = provider_of(doc);
  struct Case {
    std::string address;
    std::string kind;
    std::string label;
    std::string action_label;
    ChatOperation opens;
  };
  const std::vector<Case> cases = {
      {"chat.workspace:ws", "chat.workspace", "Acme", "Open", {O::OpenWorkspace{"ws"}}},
      {"chat.channel:c1", "chat.channel", "#general", "Open", {O::OpenChannel{"ws", "c1"}}},
      {"chat.category:cat_c", "chat.category", "Archive", "Open", {O::OpenCategory{"ws", "cat_c"}}},
      {"chat.person:u_bot", "chat.person", "Helper", "Open", {O::OpenPerson{"u_bot"}}},
      {"chat.message:m1",
       "chat.message",
       "  hello there  ",
       "Reveal message",
       {O::RevealMessage{"ws", "c1", "m1", {}}}},
      {"chat.message:m2",
       "chat.message",
       "a reply",
       "Reveal message",
       {O::RevealMessage{"ws", "c1", "m2", "m1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Each address is the entry kind, a colon and the object id. A resource is expected to carry
    // exactly one action, "open", of the View operation class.
    std::optional<vesk_actions::Resource> resource = provider.actions_for_hit(c.address);
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(resource->id, c.address);
    EXPECT_EQ(resource->kind, c.kind);
    EXPECT_EQ(resource->label, c.label);
    ASSERT_EQ(resource->actions.size(), 1u);
    const vesk_actions::ActionSpec& open = resource->actions[0];
    EXPECT_EQ(open.name, "open");
    EXPECT_EQ(open.label, c.action_label);
    EXPECT_EQ(open.operation_class, static_cast<std::uint8_t>(OperationClass::View));
    // Triggering the action must encode the listed operation. For m2, RevealMessage also carries
    // "m1" as its last field, while m1 leaves that field empty.
    EXPECT_EQ(operation_of(trigger(open)), c.opens);
  }
  // None of these addresses resolves: an unknown id, kinds the catalog does not hold (call,
  // reaction, people), an empty address, an empty id, a trailing "#open" suffix, and an upper-case
  // kind. Matching is therefore exact.
  for (const char* nothing :
       {"chat.channel:nope", "chat.call:v_in", "chat.reaction:m1:\U0001F44D", "chat.people", "",
        "chat.message:", "chat.person:u_bot#open", "CHAT.person:u_bot"}) {
    EXPECT_FALSE(provider.actions_for_hit(nothing).has_value()) << nothing;
  }
}

TEST(ChatSearchProvider, AProviderBuiltAfterADeletionOpensNothingOfIt) {
  crdt::Document doc = testing::resource_document();
  // The channel is deleted before the lists are read, so neither the channel nor its messages
  // enter the catalog.
  doc::delete_channel(doc, "c1");
  ChatSearchProvider provider = provider_of(doc);
  EXPECT_FALSE(provider.actions_for_hit("chat.channel:c1").has_value());
  EXPECT_TRUE(provider.query("general", 10).empty());
  // Its messages went with it: they were in no listed conversation.
  EXPECT_FALSE(provider.actions_for_hit("chat.message:m1").has_value());
  EXPECT_TRUE(provider.query("hello", 10).empty());
}

TEST(ChatSearchProvider, WithoutACatalogAnswersNothing) {
  // A default-constructed provider holds no catalog. Every query on it answers empty, and no
  // cursor counts as current, not even a default one.
  ChatSearchProvider provider;
  EXPECT_EQ(provider.catalog(), nullptr);
  EXPECT_FALSE(provider.stats().has_value());
  EXPECT_FALSE(provider.cursor_is_current({}));
  EXPECT_TRUE(provider.query("anything", 10).empty());
  EXPECT_TRUE(provider.query_page("anything", std::nullopt, 10, 10).hits.empty());
  EXPECT_FALSE(provider.actions_for_hit("chat.person:u").has_value());
}

TEST(ChatSearchProvider, TheCatalogIsSharedWithWhoeverKeepsIt) {
  ChatSearchProvider provider = provider_of(testing::resource_document());
  vesk_ui::SearchPage page = provider.query_page("hello", std::nullopt, 1, 10);
  ASSERT_EQ(page.hits.size(), 1u);
  // A cursor stamped with the catalog's current revision counts as current until the catalog
  // changes.
  vesk_ui::SearchCursor cursor{provider.stats()->revision, 0, 0};
  EXPECT_TRUE(provider.cursor_is_current(cursor));
  vesk_ui::SearchCatalog shared = *provider.catalog();
  vesk_ui::SearchEntry extra{"chat.person:u_new",
                             "New",
                             "People",
                             "Person",
                             {},
                             vesk_ui::search_action_text({"chat.person:u_new", "open"}),
                             {}};
  // Upserting through the shared copy must move the revision on, so the cursor built above turns
  // stale. The text "Newcomer" is indexed so that the lower-case query below finds it.
  EXPECT_EQ(shared.upsert(extra, "Newcomer"), vesk_ui::UpsertResult::Added);
  EXPECT_FALSE(provider.cursor_is_current(cursor));
  EXPECT_EQ(ids(provider.query("newcomer", 10)), std::vector<std::string>{"chat.person:u_new"});
}

}  // namespace
}  // namespace chat::actions

namespace chat::actions {
namespace {

TEST(ChatSearchProvider, ABuildAskedToStopGivesNoProviderAndOneNotAskedTheFullOne) {
  const crdt::Document doc = demo();
  testing::ViewLists v = testing::view_lists(doc);
  std::stop_source stop;
  // The token has not been stopped yet, so this build runs to the end and holds the same 39 demo
  // entries as the build without a token.
  std::optional<ChatSearchProvider> running = build_search_catalog(
      v.categories, v.conversations, v.workspaces, v.messages, v.people, stop.get_token());
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->stats()->entries, 39u);
  // Once a stop is requested, the same build yields no provider at all rather than a partial one.
  stop.request_stop();
  EXPECT_FALSE(build_search_catalog(v.categories, v.conversations, v.workspaces, v.messages,
                                    v.people, stop.get_token())
                   .has_value());
}

}  // namespace
}  // namespace chat::actions
