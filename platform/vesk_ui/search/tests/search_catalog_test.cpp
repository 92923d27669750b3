/*
 * Drives SearchCatalog only through its public calls and checks what comes back. Entries are built
 * by entry(), whose action opens the entry's own id, and answers are read back as id lists with
 * all(). Together the tests pin down which upserts are refused or count as a change, how revisions
 * count, how matches rank, how cursor pages join up and go stale, how copies share one index, and
 * that storage stays bounded under many large replacements.
 */
#include "vesk_ui/search_catalog.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vesk_ui {
namespace {

// Every field is filled and the action opens the entry's own id, so upsert accepts it; each test
// changes one field to probe one rule.
SearchEntry entry(std::string id, std::optional<std::int64_t> time = std::nullopt) {
  SearchEntry e;
  e.id = id;
  e.title = "title of " + id;
  e.group = "Group";
  e.subtitle = "subtitle";
  e.action = search_action_text({id, "open"});
  e.time = time;
  return e;
}

std::vector<std::string> ids(const SearchPage& page) {
  std::vector<std::string> out;
  for (const SearchHit& hit : page.hits) out.push_back(hit.entry.id);
  return out;
}

// A page size and limit of 1000 exceed every catalog built here, so one page holds the whole
// ordered answer.
std::vector<std::string> all(const SearchCatalog& catalog, std::string_view query) {
  return ids(catalog.query_page(query, std::nullopt, 1000, 1000));
}

// The four actions are empty, aimed at another id, a bare address encoding, and a valid text with
// "%4" appended; each must be refused.
TEST(SearchCatalog, RefusesEntriesWhoseActionDoesNotOpenTheirOwnId) {
  SearchCatalog catalog("Test");
  SearchEntry no_action = entry("x:1");
  no_action.action.clear();
  SearchEntry other_id = entry("x:1");
  other_id.action = search_action_text({"x:2", "open"});
  SearchEntry bare_address = entry("x:1");
  bare_address.action = vesk_actions::ActionAddress{"x:1", "open"}.encode();
  SearchEntry malformed = entry("x:1");
  malformed.action = search_action_text({"x:1", "open"}) + "%4";
  for (const SearchEntry& e : {no_action, other_id, bare_address, malformed}) {
    EXPECT_EQ(catalog.upsert(e, "word"), UpsertResult::Refused) << e.action;
  }
  // A refused upsert leaves the revision, the entry count and the word index untouched.
  EXPECT_EQ(catalog.revision(), 0u);
  EXPECT_EQ(catalog.stats().entries, 0u);
  EXPECT_TRUE(all(catalog, "word").empty());
}

TEST(SearchCatalog, AnUpsertThatChangesNothingLeavesTheRevision) {
  SearchCatalog catalog("Test");
  EXPECT_EQ(catalog.upsert(entry("x:1"), "Hello world"), UpsertResult::Added);
  EXPECT_EQ(catalog.revision(), 1u);
  EXPECT_EQ(catalog.upsert(entry("x:1"), "Hello world"), UpsertResult::Unchanged);
  // The catalog keeps words, not the text: the same words in another case are the same content.
  EXPECT_EQ(catalog.upsert(entry("x:1"), "WORLD, hello!"), UpsertResult::Unchanged);
  EXPECT_EQ(catalog.revision(), 1u);

  // Each variant differs from the stored entry in one field only: title, marker, time or action.
  SearchEntry retitled = entry("x:1");
  retitled.title = "another title";
  SearchEntry marked = entry("x:1");
  marked.marker = 0x53;
  SearchEntry timed = entry("x:1", 5);
  SearchEntry other_action = entry("x:1");
  other_action.action = search_action_text({"x:1", "reveal"});
  std::uint64_t revision = 1;
  // Each of these counts as a replacement, so the revision rises by exactly one per upsert: 2, 3,
  // 4, 5.
  for (const SearchEntry& e : {retitled, marked, timed, other_action}) {
    EXPECT_EQ(catalog.upsert(e, "Hello world"), UpsertResult::Replaced) << e.title;
    EXPECT_EQ(catalog.revision(), ++revision);
  }
  // New words replace the old ones: "world" no longer finds the entry, and the two postings left
  // are for "hello" and "there".
  EXPECT_EQ(catalog.upsert(other_action, "hello there"), UpsertResult::Replaced);
  EXPECT_EQ(all(catalog, "world"), std::vector<std::string>{});
  EXPECT_EQ(all(catalog, "there"), std::vector<std::string>{"x:1"});
  EXPECT_EQ(catalog.stats().entries, 1u);
  EXPECT_EQ(catalog.stats().postings, 2u);
}

// The subtitle with a middle dot and the action with "%" and "#" check that stored text comes back
// byte for byte.
TEST(SearchCatalog, HitsGiveTheEntryBackAsAdded) {
  SearchCatalog catalog("Test");
  SearchEntry e = entry("chat.channel:c#1", 1700000000);
  e.marker = 0x53;
  e.group = "Conversations";
  e.subtitle = "Acme · launch";
  e.action = search_action_text({"chat.channel:c#1", "op%en#"});
  ASSERT_EQ(catalog.upsert(e, "general"), UpsertResult::Added);
  SearchPage page = catalog.query_page("general", std::nullopt, 10, 10);
  ASSERT_EQ(page.hits.size(), 1u);
  // The whole entry compares equal, time and marker included, not just its id.
  EXPECT_EQ(page.hits[0].entry, e);
  EXPECT_EQ(page.hits[0].match, SearchMatch::Exact);
  EXPECT_EQ(page.total, 1u);
  EXPECT_FALSE(page.next.has_value());
}

// Seven entries: three whole "apple" words, two words starting with "apple", one with "apple"
// inside a word, and one that does not match.
TEST(SearchCatalog, ExactBeforePrefixBeforeGramThenNewestFirst) {
  SearchCatalog catalog("Test");
  catalog.upsert(entry("gram", 300), "the pineapple");
  catalog.upsert(entry("prefix-old", 100), "apples everywhere");
  catalog.upsert(entry("exact-old", 100), "an apple");
  catalog.upsert(entry("exact-new", 200), "one apple");
  catalog.upsert(entry("prefix-new", 200), "applesauce");
  catalog.upsert(entry("place"), "Apple Street");
  catalog.upsert(entry("none", 400), "pear");
  // Class outranks time: "gram", the newest, is last. Within the exact class the untimed "place"
  // comes before exact-new (200) and exact-old (100). The upper-case query matches "Apple Street"
  // too.
  EXPECT_EQ(all(catalog, "APPLE"), (std::vector<std::string>{"place", "exact-new", "exact-old",
                                                             "prefix-new", "prefix-old", "gram"}));
  SearchPage page = catalog.query_page("apple", std::nullopt, 10, 10);
  // Indexes 1, 3 and 5 each fall inside a different class: exact, prefix and gram.
  EXPECT_EQ(page.hits[1].match, SearchMatch::Exact);
  EXPECT_EQ(page.hits[3].match, SearchMatch::Prefix);
  EXPECT_EQ(page.hits[5].match, SearchMatch::Gram);
}

// All three entries tie on class and have no time, so only the order of first addition separates
// them.
TEST(SearchCatalog, EqualMatchesKeepTheOrderTheyWereFirstAddedIn) {
  SearchCatalog catalog("Test");
  for (const char* id : {"b", "c", "a"}) catalog.upsert(entry(id), "same words");
  // Replacing an entry keeps its place.
  catalog.upsert(entry("c"), "same words again");
  EXPECT_EQ(all(catalog, "same"), (std::vector<std::string>{"b", "c", "a"}));
}

// For "car red", one-prefix is exact on "red" but only a prefix on "carpet", so it ranks as a
// prefix match. red-only lacks "car" and is left out. The two prefix entries keep their order of
// addition.
TEST(SearchCatalog, EveryQueryWordMustMatchAndTheWeakestDecides) {
  SearchCatalog catalog("Test");
  catalog.upsert(entry("both-exact"), "red car");
  catalog.upsert(entry("one-prefix"), "red carpet");
  catalog.upsert(entry("red-only"), "red bus");
  catalog.upsert(entry("two-prefixes"), "reddish carpet");
  EXPECT_EQ(all(catalog, "car red"),
            (std::vector<std::string>{"both-exact", "one-prefix", "two-prefixes"}));
  // A repeated query word counts once.
  EXPECT_EQ(all(catalog, "red red red car"), all(catalog, "red car"));
}

// "ab" misses "crab" but "rab" finds it, and "mla" finds "umlaut". The heart query matches with or
// without its variation selector. "cafeteria" is longer than every stored word, so it matches
// nothing.
TEST(SearchCatalog, PartialWordsCaseAccentsAndEmoji) {
  SearchCatalog catalog("Test");
  catalog.upsert(entry("cafe"), "Meet at the Café Ümlaut");
  catalog.upsert(entry("crab"), "crab cakes");
  catalog.upsert(entry("abacus"), "an abacus");
  catalog.upsert(entry("party"), "launch day \U0001F389\U0001F389 yay");
  catalog.upsert(entry("heart"), "love it \u2764\uFE0F");
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"cafe", {"cafe"}},
      {"CAFÉ", {"cafe"}},
      {"umlaut", {"cafe"}},
      {"caf", {"cafe"}},
      {"mla", {"cafe"}},
      {"ab", {"abacus"}},  // two bytes: only word starts
      {"rab", {"crab"}},
      {"\U0001F389", {"party"}},
      {"\u2764", {"heart"}},
      {"\u2764\uFE0F", {"heart"}},
      {"launch \U0001F389", {"party"}},
      {"\U0001F680", {}},
      {"cafeteria", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(all(catalog, c.query), c.expected) << c.query;
}

// None of these may fail or give a stale page, however many bytes or words the query holds.
TEST(SearchCatalog, QueriesWithoutWordsOrOfAnySizeAnswerWithoutFailing) {
  SearchCatalog catalog("Test");
  catalog.upsert(entry("x"), "hello world");
  std::string megabyte_word(1 << 20, 'h');
  std::string megabyte_words;
  while (megabyte_words.size() < (1 << 20)) megabyte_words += "hello wor ";
  std::string invalid = "hel\xFF\xC3";
  struct Case {
    const char* what;
    std::string query;
    std::size_t hits;
  };
  // The megabyte of "h" prefixes no stored word. The repeated "hello wor" reduces to two words
  // that both match. The invalid bytes split "hel" off, and "hel" prefixes "hello". Bytes that are
  // all invalid leave no word at all.
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"blanks", "   \t", 0},
      {"punctuation", "?!.,", 0},
      {"one megabyte word", megabyte_word, 0},
      {"one megabyte of words", megabyte_words, 1},
      {"invalid UTF-8", invalid, 1},
      {"only invalid bytes", "\xFF\xFE\xC0", 0},
  };
  for (const Case& c : cases) {
    SearchPage page = catalog.query_page(c.query, std::nullopt, 10, 10);
    EXPECT_EQ(page.hits.size(), c.hits) << c.what;
    EXPECT_FALSE(page.stale) << c.what;
  }
}

TEST(SearchCatalog, CursorPagesAddUpToOnePageAndStopAtTheLimit) {
  SearchCatalog catalog("Test");
  // Times 0 to 6 give every entry its own time, so the whole order has no ties.
  for (int i = 0; i < 7; ++i) catalog.upsert(entry("m" + std::to_string(i), i), "note");
  std::vector<std::string> whole = all(catalog, "note");
  ASSERT_EQ(whole.size(), 7u);

  std::vector<std::string> paged;
  std::optional<SearchCursor> cursor;
  int pages = 0;
  do {
    // A page size of 3 over 7 hits gives pages of 3, 3 and 1, so the loop runs three times.
    SearchPage page = catalog.query_page("note", cursor, 3, 1000);
    EXPECT_EQ(page.total, 7u);
    for (const SearchHit& hit : page.hits) paged.push_back(hit.entry.id);
    cursor = page.next;
    ++pages;
  } while (cursor);
  EXPECT_EQ(paged, whole);
  EXPECT_EQ(pages, 3);

  // A limit of 5 caps the answer: total reports 5, the second page holds only whole[3] and
  // whole[4], and it gives no cursor.
  SearchPage first = catalog.query_page("note", std::nullopt, 3, 5);
  EXPECT_EQ(first.total, 5u);
  SearchPage second = catalog.query_page("note", first.next, 3, 5);
  EXPECT_EQ(ids(second), (std::vector<std::string>{whole[3], whole[4]}));
  EXPECT_FALSE(second.next.has_value());

  // A page size of zero or a limit of zero each give an empty page with no cursor.
  for (auto [size, limit] : {std::pair<std::size_t, std::size_t>{0, 5}, {3, 0}}) {
    SearchPage none = catalog.query_page("note", std::nullopt, size, limit);
    EXPECT_TRUE(none.hits.empty());
    EXPECT_FALSE(none.next.has_value());
  }
}

TEST(SearchCatalog, SmallPagesOfALargeAnswerFollowTheWholeOrder) {
  // Many equal times and words, so that page ends fall inside classes and among ties.
  SearchCatalog catalog("Test");
  // The fixed seed makes the 600 entries the same on every run.
  std::mt19937 random(3);
  const char* words[] = {"red", "reddish", "bored", "blue", "blues", "glue"};
  for (int i = 0; i < 600; ++i) {
    std::string text = std::string(words[random() % 6]) + " " + words[random() % 6];
    std::optional<std::int64_t> time;
    // About one entry in four gets no time, and the rest share only 20 times, so ties and untimed
    // entries land inside most pages.
    if (random() % 4 != 0) time = static_cast<std::int64_t>(random() % 20);
    catalog.upsert(entry("e" + std::to_string(i), time), text);
  }
  // The queries cover whole words, prefixes, a gram inside words ("lue") and two words together.
  for (const char* query : {"red", "blue", "lue", "re blu", "glue"}) {
    // One page of everything is sorted whole; pages of seven are picked from the rest.
    std::vector<std::string> whole = all(catalog, query);
    ASSERT_FALSE(whole.empty()) << query;
    std::vector<std::string> paged;
    std::optional<SearchCursor> cursor;
    do {
      SearchPage page = catalog.query_page(query, cursor, 7, 1000);
      for (const SearchHit& hit : page.hits) paged.push_back(hit.entry.id);
      cursor = page.next;
    } while (cursor);
    EXPECT_EQ(paged, whole) << query;
  }
}

// Four entries and a page size of 2 leave a cursor after the first page.
TEST(SearchCatalog, ACursorIsGoodOnlyForItsQueryAndRevision) {
  SearchCatalog catalog("Test");
  for (int i = 0; i < 4; ++i) catalog.upsert(entry("m" + std::to_string(i)), "note");
  SearchPage first = catalog.query_page("note", std::nullopt, 2, 10);
  ASSERT_TRUE(first.next.has_value());
  EXPECT_TRUE(catalog.cursor_is_current(*first.next));

  // Another spelling of the same query is the same query.
  EXPECT_FALSE(catalog.query_page("NOTE!", first.next, 2, 10).stale);
  // "notes" is a different word, so the cursor is refused and no hits are given.
  SearchPage other = catalog.query_page("notes", first.next, 2, 10);
  EXPECT_TRUE(other.stale);
  EXPECT_TRUE(other.hits.empty());

  catalog.upsert(entry("m0"), "note");  // unchanged: the cursor stays good
  EXPECT_TRUE(catalog.cursor_is_current(*first.next));
  // A new entry raises the revision, so every cursor from before it is refused.
  catalog.upsert(entry("m9"), "note");
  EXPECT_FALSE(catalog.cursor_is_current(*first.next));
  SearchPage stale = catalog.query_page("note", first.next, 2, 10);
  EXPECT_TRUE(stale.stale);
  EXPECT_TRUE(stale.hits.empty());
  EXPECT_FALSE(stale.next.has_value());
}

// The copy is taken before any upsert, yet it sees both entries, so copies share one index rather
// than a snapshot.
TEST(SearchCatalog, RemovedEntriesAreGoneAndCopiesShareOneIndex) {
  SearchCatalog catalog("Chat");
  SearchCatalog copy = catalog;
  catalog.upsert(entry("a"), "alpha");
  catalog.upsert(entry("b"), "alpha beta");
  EXPECT_EQ(copy.name(), "Chat");
  EXPECT_EQ(all(copy, "alpha"), (std::vector<std::string>{"a", "b"}));

  EXPECT_TRUE(copy.remove("a"));
  EXPECT_FALSE(copy.remove("a"));
  EXPECT_FALSE(copy.remove("never"));
  // The revision is 3 from two adds and one removal; the two failed removals add nothing.
  EXPECT_EQ(catalog.revision(), 3u);
  EXPECT_EQ(all(catalog, "alpha"), std::vector<std::string>{"b"});
  // Added again, it comes after the entries that stayed.
  catalog.upsert(entry("a"), "alpha");
  EXPECT_EQ(all(catalog, "alpha"), (std::vector<std::string>{"b", "a"}));

  // After re-adding "a" there are two words (alpha, beta) and three postings (a:alpha, b:alpha,
  // b:beta). The revision is 4 after four successful changes.
  SearchStats stats = catalog.stats();
  EXPECT_EQ(stats.entries, 2u);
  EXPECT_EQ(stats.words, 2u);
  EXPECT_EQ(stats.postings, 3u);
  EXPECT_EQ(stats.revision, 4u);
  EXPECT_GT(stats.bytes, 0u);
}

// There are 300 upserts with 50000-byte titles, about 15 MB written in all. Only five titles stay
// live at any time.
TEST(SearchCatalog, ManyReplacementsOfLargeEntriesKeepAnswersRight) {
  // Enough replaced bytes that the catalog rewrites its storage more than once.
  SearchCatalog catalog("Test");
  std::string big(50000, 'x');
  for (int round = 0; round < 60; ++round) {
    for (int i = 0; i < 5; ++i) {
      SearchEntry e = entry("e" + std::to_string(i));
      e.title = big + std::to_string(round);
      // Each round's words are new, so only the last round's words may still be found.
      catalog.upsert(e, "round" + std::to_string(round) + " item" + std::to_string(i));
    }
  }
  EXPECT_EQ(all(catalog, "round59"), (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"}));
  EXPECT_TRUE(all(catalog, "round58").empty());
  SearchPage page = catalog.query_page("item3", std::nullopt, 10, 10);
  ASSERT_EQ(page.hits.size(), 1u);
  EXPECT_EQ(page.hits[0].entry.title, big + "59");
  // The bound is 20 × 50000 = 1 MB, far below the bytes written, so space from replaced titles
  // must be reclaimed.
  EXPECT_LT(catalog.stats().bytes, 20u * big.size());
}

}  // namespace
}  // namespace vesk_ui
