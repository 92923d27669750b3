// The toolkit's search catalog over 100,000 chat messages, next to SQLite FTS5 over the same
// corpus: time to build, memory, query latency and how the answers compare.
//
// Targets: building 100,000 messages within 400 ms, at most 200 bytes a message beyond the
// messages' text, a query within 5 ms at the 99th percentile.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "search_corpus.hpp"
#include "vesk_ui/search_catalog.hpp"
#include "vesk_ui/search_text.hpp"

namespace {

using search_bench::CorpusMessage;
using vesk_ui::SearchCatalog;
using vesk_ui::SearchEntry;

// kPage is passed as both page arguments of query_page and as the FTS5 LIMIT.
constexpr std::size_t kMessages = 100000;
constexpr std::size_t kQueries = 1000;
constexpr std::size_t kPage = 256;

// The search text is the author, then the message, each followed by a space.
struct Fed {
  SearchEntry entry;
  std::string search_text;
};

// Generated on first use and kept, so every benchmark sees the same 100,000 messages.
const std::vector<CorpusMessage>& messages() {
  static const std::vector<CorpusMessage> corpus = search_bench::corpus(kMessages);
  return corpus;
}

const std::vector<std::string>& query_set() {
  // The 1,000 queries are drawn from the corpus itself.
  static const std::vector<std::string> queries = search_bench::queries(messages(), kQueries);
  return queries;
}

// What the chat's provider hands the catalog for each message.
const std::vector<Fed>& fed() {
  static const std::vector<Fed> entries = [] {
    std::vector<Fed> out;
    for (const CorpusMessage& m : messages()) {
      SearchEntry e;
      // The time is the corpus timestamp; BM_answers_catalog_vs_fts5 turns it back into the
      // message's row.
      e.id = "chat.message:" + m.id;
      // The title is the first 96 bytes of the text.
      e.title = m.text.substr(0, 96);
      e.group = "Messages";
      e.subtitle = m.author + " · #" + m.channel + " · Acme Design";
      e.marker = 0x53;
      e.action = vesk_ui::search_action_text({e.id, "open"});
      e.time = m.ts;
      out.push_back({std::move(e), m.author + " " + m.text + " "});
    }
    return out;
  }();
  return entries;
}

// Counts only the message texts, not ids, authors or the search texts.
std::size_t text_bytes() {
  std::size_t total = 0;
  for (const CorpusMessage& m : messages()) total += m.text.size();
  return total;
}

// glibc's mallinfo2: bytes in use in the arenas plus bytes in mmapped blocks.
std::size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

SearchCatalog build_catalog() {
  SearchCatalog catalog("Chat");
  for (const Fed& f : fed()) catalog.upsert(f.entry, f.search_text);
  return catalog;
}

// Built once and shared by the query and answer benchmarks.
const SearchCatalog& built() {
  static const SearchCatalog catalog = build_catalog();
  return catalog;
}

struct Percentiles {
  double p50 = 0, p99 = 0, max = 0;
};

// Takes the copy by value so sorting leaves the caller's samples alone. The index is floor(q * (n
// - 1)); with 3,000 samples p50 is index 1,499 and p99 is index 2,969.
Percentiles percentiles(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  return {at(0.5), at(0.99), micros.back()};
}

template <class F>
double micros_of(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_catalog_build_100k(benchmark::State& state) {
  (void)fed();
  for (auto _ : state) {
    SearchCatalog catalog = build_catalog();
    benchmark::DoNotOptimize(catalog);
  }
  // Memory of one more build, measured by the allocator, beyond the messages' own text.
  std::size_t before = heap_in_use();
  SearchCatalog catalog = build_catalog();
  std::size_t held = heap_in_use() - before;
  vesk_ui::SearchStats stats = catalog.stats();
  state.counters["heap_bytes_per_msg"] = static_cast<double>(held) / kMessages;
  state.counters["text_bytes_per_msg"] = static_cast<double>(text_bytes()) / kMessages;
  // The heap held minus the text bytes, set against the 200 bytes a message target.
  state.counters["over_text_per_msg"] =
      (static_cast<double>(held) - static_cast<double>(text_bytes())) / kMessages;
  // The catalog's own count of its bytes, next to the allocator's figure.
  state.counters["counted_bytes_per_msg"] = static_cast<double>(stats.bytes) / kMessages;
  state.counters["words"] = static_cast<double>(stats.words);
  state.counters["postings_per_msg"] = static_cast<double>(stats.postings) / kMessages;
}
BENCHMARK(BM_catalog_build_100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_catalog_query_100k(benchmark::State& state) {
  const SearchCatalog& catalog = built();
  std::vector<double> micros;
  // Every iteration runs all 1,000 queries, and the samples of the three iterations are pooled
  // into one set of 3,000.
  for (auto _ : state) {
    for (const std::string& q : query_set()) {
      micros.push_back(micros_of(
          [&] { benchmark::DoNotOptimize(catalog.query_page(q, std::nullopt, kPage, kPage)); }));
    }
  }
  Percentiles p = percentiles(micros);
  state.counters["p50_us"] = p.p50;
  state.counters["p99_us"] = p.p99;
  state.counters["max_us"] = p.max;
}
BENCHMARK(BM_catalog_query_100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// SQLite FTS5 in memory over the same texts.

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct SqliteFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, SqliteClose>;
using Statement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// On failure, SQLite's message is printed and a null statement is returned.
Statement prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
  }
  return Statement(raw);
}

// tokenize: "unicode61 remove_diacritics 2" finds whole words and their beginnings;
// "trigram" finds pieces of three characters or more anywhere.
Db build_fts(const char* tokenize) {
  sqlite3* raw = nullptr;
  sqlite3_open(":memory:", &raw);
  Db db(raw);
  // The tokenize option is spliced into the CREATE statement as given.
  sqlite3_exec(
      db.get(),
      ("CREATE VIRTUAL TABLE m USING fts5(body, tokenize='" + std::string(tokenize) + "')").c_str(),
      nullptr, nullptr, nullptr);
  // All 100,000 inserts go into one transaction.
  sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
  Statement insert = prepare(db.get(), "INSERT INTO m(rowid, body) VALUES(?, ?)");
  std::int64_t row = 0;
  for (const Fed& f : fed()) {
    // Rowids are 1-based in corpus order, the same numbering BM_answers_catalog_vs_fts5 derives
    // from entry times.
    sqlite3_bind_int64(insert.get(), 1, ++row);
    sqlite3_bind_text(insert.get(), 2, f.search_text.data(), static_cast<int>(f.search_text.size()),
                      SQLITE_STATIC);
    sqlite3_step(insert.get());
    sqlite3_reset(insert.get());
  }
  sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

// Each typed word as a quoted phrase; `prefix` makes it match word beginnings.
std::string fts_query(const std::string& query, bool prefix, std::size_t min_bytes) {
  std::string out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = std::min(query.find(' ', start), query.size());
    std::string word = query.substr(start, end - start);
    start = end + 1;
    if (word.size() < min_bytes) continue;
    std::string quoted = "\"";
    for (char c : word) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += prefix ? "\"*" : "\"";
    out += (out.empty() ? "" : " ") + quoted;
  }
  return out;
}

// `ranked`: ordered by FTS5's relevance (bm25), which reads every match; else the first rows
// found, in no useful order.
std::vector<std::int64_t> fts_rows(sqlite3* db, const std::string& match, std::size_t limit,
                                   bool ranked = true) {
  std::vector<std::int64_t> rows;
  // A query with no word left after fts_query finds no rows.
  if (match.empty()) return rows;
  // Prepared on every call, so the timed latency includes preparing the statement.
  Statement s = prepare(db, ranked ? "SELECT rowid FROM m WHERE m MATCH ? ORDER BY rank LIMIT ?"
                                   : "SELECT rowid FROM m WHERE m MATCH ? LIMIT ?");
  sqlite3_bind_text(s.get(), 1, match.data(), static_cast<int>(match.size()), SQLITE_STATIC);
  sqlite3_bind_int64(s.get(), 2, static_cast<std::int64_t>(limit));
  while (sqlite3_step(s.get()) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(s.get(), 0));
  return rows;
}

void fts_build(benchmark::State& state, const char* tokenize) {
  (void)fed();
  // The database is closed at the end of each iteration, so closing is timed along with building.
  for (auto _ : state) benchmark::DoNotOptimize(build_fts(tokenize));
  // SQLite's own count of its allocations across one more build.
  sqlite3_int64 before = sqlite3_memory_used();
  Db db = build_fts(tokenize);
  state.counters["sqlite_bytes_per_msg"] =
      static_cast<double>(sqlite3_memory_used() - before) / kMessages;
}

void BM_fts5_words_build_100k(benchmark::State& state) {
  fts_build(state, "unicode61 remove_diacritics 2");
}
BENCHMARK(BM_fts5_words_build_100k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_fts5_trigram_build_100k(benchmark::State& state) {
  fts_build(state, "trigram");
}
BENCHMARK(BM_fts5_trigram_build_100k)->Unit(benchmark::kMillisecond)->Iterations(2);

void fts_query_latency(benchmark::State& state, const char* tokenize, bool prefix,
                       std::size_t min_bytes, bool ranked = true) {
  // Built before the loop; only fts_rows is timed for each query, and the match string is made
  // outside the timer.
  Db db = build_fts(tokenize);
  std::vector<double> micros;
  for (auto _ : state) {
    for (const std::string& q : query_set()) {
      std::string match = fts_query(q, prefix, min_bytes);
      micros.push_back(
          micros_of([&] { benchmark::DoNotOptimize(fts_rows(db.get(), match, kPage, ranked)); }));
    }
  }
  Percentiles p = percentiles(micros);
  state.counters["p50_us"] = p.p50;
  state.counters["p99_us"] = p.p99;
  state.counters["max_us"] = p.max;
}

void BM_fts5_words_query_100k(benchmark::State& state) {
  // Word tokens with prefix matching on every word; the trigram variant drops words under 3 bytes
  // and matches them anywhere.
  fts_query_latency(state, "unicode61 remove_diacritics 2", true, 1);
}
BENCHMARK(BM_fts5_words_query_100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_fts5_words_query_unranked_100k(benchmark::State& state) {
  fts_query_latency(state, "unicode61 remove_diacritics 2", true, 1, false);
}
BENCHMARK(BM_fts5_words_query_unranked_100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_fts5_trigram_query_100k(benchmark::State& state) {
  fts_query_latency(state, "trigram", false, 3);
}
BENCHMARK(BM_fts5_trigram_query_100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The answers side by side: the catalog's exact and prefix matches against FTS5's word
// beginnings, and all its matches against FTS5's trigrams (the rows each finds, all of them).
void BM_answers_catalog_vs_fts5(benchmark::State& state) {
  const SearchCatalog& catalog = built();
  Db words = build_fts("unicode61 remove_diacritics 2");
  Db trigrams = build_fts("trigram");
  std::size_t same_words = 0, same_trigrams = 0, only_catalog = 0, only_fts = 0;
  int shown = 0;
  // A third of the queries: every answer is read whole from both sides, which takes a while.
  std::vector<std::string> sample(query_set().begin(), query_set().begin() + kQueries / 3);
  for (auto _ : state) {
    for (const std::string& q : sample) {
      // Page sizes of kMessages ask for every hit at once.
      vesk_ui::SearchPage page = catalog.query_page(q, std::nullopt, kMessages, kMessages);
      std::set<std::int64_t> starts, anywhere;
      for (const vesk_ui::SearchHit& hit : page.hits) {
        // Rows are numbered in corpus order; the entry's time tells which message it is.
        std::int64_t row = (*hit.entry.time - 1782400000) / 30 + 1;
        anywhere.insert(row);
        // Hits that are not Gram matches count as word beginnings, the set compared with FTS5's
        // prefix answers.
        if (hit.match != vesk_ui::SearchMatch::Gram) starts.insert(row);
      }
      std::vector<std::int64_t> w = fts_rows(words.get(), fts_query(q, true, 1), kMessages);
      std::vector<std::int64_t> t = fts_rows(trigrams.get(), fts_query(q, false, 3), kMessages);
      std::set<std::int64_t> fts_starts(w.begin(), w.end()), fts_anywhere(t.begin(), t.end());
      if (starts == fts_starts) {
        ++same_words;
      } else {
        // Each row found by one side and not the other counts once.
        for (auto r : starts) only_catalog += !fts_starts.count(r);
        for (auto r : fts_starts) only_fts += !starts.count(r);
        // Prints the first 8 differing queries only.
        if (shown++ < 8) {
          std::fprintf(stderr, "differs: \"%s\": catalog %zu, fts5 words %zu\n", q.c_str(),
                       starts.size(), fts_starts.size());
        }
      }
      // Adds 1 for each query whose trigram answer is the same set as the catalog's full answer.
      same_trigrams += anywhere == fts_anywhere;
    }
  }
  state.counters["queries"] = static_cast<double>(sample.size());
  state.counters["same_as_fts5_words"] = static_cast<double>(same_words);
  state.counters["same_as_fts5_trigram"] = static_cast<double>(same_trigrams);
  state.counters["rows_only_catalog"] = static_cast<double>(only_catalog);
  state.counters["rows_only_fts5"] = static_cast<double>(only_fts);
}
BENCHMARK(BM_answers_catalog_vs_fts5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
