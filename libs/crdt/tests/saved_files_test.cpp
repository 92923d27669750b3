// Files saved before the document's in-memory form was made compact (by the library at commit
// 3d60a17, from the programs in tests/data/README) must load into the same document, keep
// every change byte for byte, and go on merging.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crdt/document.hpp"
#include "doc_dump.hpp"

namespace crdt {
namespace {

std::string data_path(const std::string& name) {
  return std::string(CRDT_TEST_DATA) + "/" + name;
}

Bytes read_bytes(const std::string& name) {
  std::ifstream in(data_path(name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const std::string& name) {
  std::ifstream in(data_path(name));
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string heads_text(Document& doc) {
  std::string out;
  for (const ChangeHash& h : doc.get_heads()) out += h.to_hex() + "\n";
  return out;
}

// A copy made from the changes alone: every change rebuilt from the history must carry the
// bytes its hash was taken over.
void expect_changes_rebuild(Document& doc) {
  auto changes = doc.get_changes({});
  for (const Change& c : changes) {
    auto parsed = Change::from_bytes(c.bytes());
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->hash(), c.hash());
  }
  Document replica;
  ASSERT_TRUE(replica.apply_changes(changes));
  EXPECT_EQ(testing::dump(replica), testing::dump(doc));
  EXPECT_EQ(replica.get_heads(), doc.get_heads());
}

TEST(SavedFiles, AFileSavedBeforeLoadsAsItWasSaved) {
  auto loaded = Document::load(read_bytes("old_document.bin"));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(testing::dump(*loaded) + "\n", read_text("old_document.dump"));

  // The change saved while it waited for another still waits, and takes the other.
  auto missing = Change::from_bytes(read_bytes("old_missing_change.bin"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(loaded->missing_deps(), std::vector<ChangeHash>{missing->hash()});
  ASSERT_TRUE(loaded->apply_changes(std::span(&*missing, 1)));
  EXPECT_TRUE(loaded->missing_deps().empty());
  EXPECT_EQ(testing::dump(*loaded) + "\n", read_text("old_document_complete.dump"));
  EXPECT_EQ(heads_text(*loaded), read_text("old_document_complete.heads"));

  expect_changes_rebuild(*loaded);
  auto again = Document::load(loaded->save());
  ASSERT_TRUE(again);
  EXPECT_EQ(testing::dump(*again), testing::dump(*loaded));
  EXPECT_EQ(again->get_heads(), loaded->get_heads());

  // It keeps working: a fork edits, and the edit merges back.
  Document other = loaded->fork();
  ASSERT_TRUE(other.put(ROOT, "later", "x"));
  ASSERT_TRUE(loaded->merge(other));
  EXPECT_EQ(testing::dump(*loaded), testing::dump(other));
}

TEST(SavedFiles, AFileOfManySmallChangesKeepsEveryOne) {
  Bytes file = read_bytes("old_many_changes.bin");
  auto loaded = Document::load(file);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(heads_text(*loaded), read_text("old_many_changes.heads"));
  EXPECT_EQ(loaded->get_changes({}).size(), 601u);
  auto messages = loaded->get(ROOT, "messages");
  ASSERT_TRUE(messages);
  ASSERT_EQ(loaded->length(messages->second), 600u);
  auto last = loaded->get(messages->second, 599);
  ASSERT_TRUE(last);
  EXPECT_EQ(loaded->text(loaded->get(last->second, "text")->second),
            "message 599 of many, each its own change");
  expect_changes_rebuild(*loaded);
  // The same format as before: what it saves now, it loads.
  auto again = Document::load(loaded->save());
  ASSERT_TRUE(again);
  EXPECT_EQ(testing::dump(*again), testing::dump(*loaded));
}

}  // namespace
}  // namespace crdt
