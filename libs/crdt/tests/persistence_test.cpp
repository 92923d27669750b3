// Saving, loading, incremental chunks, corrupt input, and changes that arrive early.
#include <gtest/gtest.h>

#include <algorithm>

#include "byte_io.hpp"
#include "chunk.hpp"
#include "crdt/document.hpp"
#include "digest.hpp"
#include "doc_dump.hpp"

namespace crdt {
namespace {

// Builds an actor id from sixteen copies of one byte, so each test gets distinct, repeatable
// actors; the dereference relies on from_bytes accepting a 16-byte input.
ActorId actor(std::uint8_t b) {
  return *ActorId::from_bytes(std::vector<std::uint8_t>(16, b));
}

// A small document with every kind of object, a conflict and tombstones.
Document sample() {
  Document a(actor(1));
  ObjId msgs = *a.put_object(ROOT, "messages", ObjType::List);
  for (int i = 0; i < 40; ++i) {
    // Inserting at length(msgs) appends, so message i sits at index i until the removal below.
    ObjId m = *a.insert_object(msgs, a.length(msgs), ObjType::Map);
    EXPECT_TRUE(a.put(m, "id", "m" + std::to_string(i)));
    ObjId t = *a.put_object(m, "text", ObjType::Text);
    EXPECT_TRUE(a.splice_text(t, 0, 0, "message number " + std::to_string(i) + " ✓"));
    // Deletes four characters from index 3, leaving a tombstone run in every text: "message number
    // 0 ✓" becomes "mes number 0 ✓".
    EXPECT_TRUE(a.splice_text(t, 3, 4, ""));
    EXPECT_TRUE(a.put(m, "ts", std::int64_t{1700000000} + i));
    // One commit per message gives the history at least forty changes to save and reload.
    a.commit();
  }
  // Removes the sixth message, so the saved list also carries a tombstoned map.
  EXPECT_TRUE(a.remove(msgs, 5));
  Document b = a.fork();
  // The fork gets its own actor, so the two puts on "title" below are concurrent ops from
  // different actors.
  EXPECT_TRUE(b.set_actor(actor(2)));
  EXPECT_TRUE(a.put(ROOT, "title", "A"));
  EXPECT_TRUE(b.put(ROOT, "title", "B"));
  // After the merge "title" holds both "A" and "B" as conflicting values, which the round trip
  // checks through get_all.
  EXPECT_TRUE(a.merge(b));
  return a;
}

TEST(PersistenceTest, SaveLoadRoundTripKeepsStateHeadsAndHistory) {
  Document doc = sample();
  Bytes saved = doc.save();
  auto loaded = Document::load(saved);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(testing::dump(*loaded), testing::dump(doc));
  EXPECT_EQ(loaded->get_heads(), doc.get_heads());
  EXPECT_EQ(loaded->get_changes({}).size(), doc.get_changes({}).size());
  EXPECT_EQ(loaded->get_all(ROOT, "title").size(), 2u);
  // The loaded copy runs under a different actor, so its edit below cannot reuse one of doc's
  // sequence numbers, which the last test shows is rejected.
  EXPECT_NE(loaded->get_actor(), doc.get_actor());
  // The loaded copy keeps working: it edits and merges back.
  ASSERT_TRUE(loaded->put(ROOT, "after", true));
  ASSERT_TRUE(doc.merge(*loaded));
  EXPECT_EQ(testing::dump(*loaded), testing::dump(doc));
}

// A loaded document rebuilds its sequences from the saved state, tombstones included, so
// changes made concurrently against deleted elements still land where they should.
TEST(PersistenceTest, ALoadedDocumentMergesEditsAroundItsTombstones) {
  Document a(actor(1));
  ObjId text = *a.put_object(ROOT, "t", ObjType::Text);
  ObjId list = *a.put_object(ROOT, "l", ObjType::List);
  ASSERT_TRUE(a.splice_text(text, 0, 0, "abcdefgh"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(a.insert(list, a.length(list), i));
  Document b = a.fork();
  ASSERT_TRUE(b.set_actor(actor(2)));
  // Removes "cdef", indices 2 to 5.
  ASSERT_TRUE(a.splice_text(text, 2, 4, ""));  // "ab" + "gh"
  ASSERT_TRUE(a.remove(list, 1));
  // Removing index 1 twice deletes the elements holding 1 and then 2, leaving 0, 3, 4.
  ASSERT_TRUE(a.remove(list, 1));
  ASSERT_TRUE(b.splice_text(text, 4, 0, "XY"));  // after "d", which a deleted
  ASSERT_TRUE(b.insert(list, 2, "mid"));         // after the element a deleted second
  ASSERT_TRUE(b.put(list, 1, "kept"));           // overwrites the element a deleted first

  // The copy is loaded before any merge, so it knows the deleted elements only from what the save
  // recorded.
  auto loaded = Document::load(a.save());
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(a.merge(b));
  ASSERT_TRUE(loaded->merge(b));
  // b's "XY" is anchored after the deleted "d"; with "c" to "f" gone it lands between "b" and "g".
  EXPECT_EQ(loaded->text(text), "abXYgh");
  EXPECT_EQ(testing::dump(*loaded), testing::dump(a));
  // Five: 0, 3 and 4 from a, plus "mid" and b's "kept", which the merge keeps visible although a
  // removed the element it was put into.
  EXPECT_EQ(loaded->length(list), 5u);
}

TEST(PersistenceTest, IncrementalChunksAppendToASave) {
  Document doc = sample();
  Bytes file = doc.save();
  const Bytes base = file;
  // Nothing has changed since the full save, so the chunk is empty.
  EXPECT_TRUE(doc.save_incremental().empty());
  ASSERT_TRUE(doc.put(ROOT, "x", 1));
  // The put on "x" was never committed, yet the chunk carries it: the load below finds "x".
  Bytes inc1 = doc.save_incremental();
  ASSERT_TRUE(doc.put(ROOT, "y", 2));
  doc.commit();
  ASSERT_TRUE(doc.put(ROOT, "z", 3));
  // inc2 holds only "y" and "z", what came after inc1.
  Bytes inc2 = doc.save_incremental();
  EXPECT_FALSE(inc1.empty());
  file.insert(file.end(), inc1.begin(), inc1.end());
  file.insert(file.end(), inc2.begin(), inc2.end());
  auto loaded = Document::load(file);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(testing::dump(*loaded), testing::dump(doc));
  EXPECT_EQ(loaded->get_heads(), doc.get_heads());

  // Appending to an open document works the same way.
  auto reopened = Document::load(base);
  ASSERT_TRUE(reopened);
  Document other = std::move(*reopened);
  Bytes other_file = base;
  ASSERT_TRUE(other.set_actor(actor(9)));
  // This edit exists before inc1 is loaded and must still count as unsaved afterwards.
  ASSERT_TRUE(other.put(ROOT, "unsaved", 1));
  ASSERT_TRUE(other.load_incremental(inc1));
  EXPECT_TRUE(other.get(ROOT, "x"));
  // Loading chunks from elsewhere does not mark the document's own edits as saved.
  Bytes other_tail = other.save_incremental();
  other_file.insert(other_file.end(), other_tail.begin(), other_tail.end());
  auto other_loaded = Document::load(other_file);
  ASSERT_TRUE(other_loaded);
  EXPECT_TRUE(other_loaded->get(ROOT, "unsaved"));
  EXPECT_TRUE(other_loaded->get(ROOT, "x"));

  // A whole save loaded into a document with its own edits merges like the changes would.
  Document mine(actor(7));
  ASSERT_TRUE(mine.put(ROOT, "mine", true));
  Document expected = mine.fork();
  ASSERT_TRUE(expected.merge(doc));
  // load_incremental takes a whole save as well as chunks.
  ASSERT_TRUE(mine.load_incremental(doc.save()));
  EXPECT_EQ(testing::dump(mine), testing::dump(expected));
  EXPECT_EQ(mine.get_heads(), expected.get_heads());
}

// A save whose recorded heads were replaced (its checksum made valid again).
Bytes with_wrong_heads(Document& doc) {
  Bytes saved = doc.save();
  auto chunk = detail::read_chunk(saved);
  EXPECT_TRUE(chunk);
  detail::ByteReader r(chunk->body);
  std::uint64_t flags = 0, size = 0;
  // The body begins with flags, expected to be 1 here, and the size the decompressed payload must
  // have.
  EXPECT_TRUE(r.uleb(flags) && flags == 1 && r.uleb(size));
  std::span<const std::uint8_t> packed;
  r.take(r.remaining(), packed);
  auto inner = detail::zstd_decompress(packed, static_cast<std::size_t>(size));
  EXPECT_TRUE(inner);
  // Skip the actor table; then one head, its 32 bytes.
  detail::ByteReader in(*inner);
  std::uint64_t actors = 0, heads = 0;
  EXPECT_TRUE(in.uleb(actors));
  for (std::uint64_t i = 0; i < actors; ++i) {
    std::span<const std::uint8_t> actor;
    EXPECT_TRUE(in.prefixed(actor));
  }
  // at is the offset of the head count inside the decompressed payload.
  auto at = static_cast<std::size_t>(in.position() - inner->data());
  EXPECT_TRUE(in.uleb(heads) && heads == 1);
  // With a count of 1 its uleb takes one byte, so the 32 bytes after it are the single head,
  // overwritten with a fixed pattern.
  std::fill(inner->begin() + at + 1, inner->begin() + at + 33, 0xab);
  Bytes body;
  // Flag 0 instead of 1: the payload is written as is, with no size field or compression.
  detail::write_uleb(body, 0);
  detail::write_bytes(body, *inner);
  // write_chunk computes a fresh checksum, so only the check of the heads against the changes can
  // notice the edit.
  return detail::write_chunk(detail::ChunkType::Document, body);
}

TEST(PersistenceTest, CorruptInputIsReportedNeverTrusted) {
  Document doc = sample();
  // sample ends with a merge and two heads; committing and adding one change on top leaves a
  // single head, which with_wrong_heads requires.
  doc.commit();
  ASSERT_TRUE(doc.put(ROOT, "single head", 1));
  const Bytes good = doc.save();
  const Bytes wrong_heads = with_wrong_heads(doc);
  ASSERT_TRUE(doc.put(ROOT, "later", 1));
  // inc holds only the change on "later", the second chunk of two.
  const Bytes inc = doc.save_incremental();
  Bytes two = good;
  two.insert(two.end(), inc.begin(), inc.end());

  struct Case {
    std::string name;
    Bytes bytes;
    ErrorCode code;
    // Index of the chunk the loader must blame.
    std::size_t chunk;
  };
  std::vector<Case> cases;
  // Takes b by value, so each case damages its own copy; 0x10 flips bit 4 of one byte.
  auto flipped = [](Bytes b, std::size_t at) {
    b[at] ^= 0x10;
    return b;
  };
  cases.push_back({"bit flip in body", flipped(good, good.size() / 2), ErrorCode::BadChecksum, 0});
  cases.push_back({"bit flip in checksum", flipped(good, 5), ErrorCode::BadChecksum, 0});
  cases.push_back({"bit flip in magic", flipped(good, 0), ErrorCode::BadMagic, 0});
  cases.push_back({"wrong version", flipped(good, 8), ErrorCode::UnsupportedVersion, 0});
  cases.push_back({"truncated body", Bytes(good.begin(), good.end() - 1), ErrorCode::Truncated, 0});
  cases.push_back(
      {"truncated header", Bytes(good.begin(), good.begin() + 6), ErrorCode::Truncated, 0});
  // Cutting three bytes damages only the appended chunk, so the error names chunk 1.
  cases.push_back(
      {"truncated final chunk", Bytes(two.begin(), two.end() - 3), ErrorCode::Truncated, 1});
  cases.push_back(
      {"flip in second chunk", flipped(two, two.size() - 2), ErrorCode::BadChecksum, 1});
  cases.push_back({"garbage after",
                   [&] {
                     Bytes b = good;
                     // The stray byte after a valid chunk is read as the start of a second chunk,
                     // whose magic cannot match.
                     b.push_back(7);
                     return b;
                   }(),
                   ErrorCode::BadMagic, 1});
  cases.push_back({"heads do not match", wrong_heads, ErrorCode::BadHash, 0});
  for (const Case& c : cases) {
    auto loaded = Document::load(c.bytes);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().code, c.code) << c.name << ": " << loaded.error().message;
    EXPECT_EQ(loaded.error().chunk_index, c.chunk) << c.name;
  }

  // A torn append: the valid prefix before the failing chunk still loads.
  Bytes torn(two.begin(), two.end() - 3);
  auto failed = Document::load(torn);
  ASSERT_FALSE(failed);
  // chunk_offset is where the failing chunk begins, which for two is exactly the length of good.
  EXPECT_EQ(failed.error().chunk_offset, good.size());
  // Loading only the bytes before that offset recovers the document as it was before "later".
  auto prefix = Document::load(std::span(torn).first(failed.error().chunk_offset));
  ASSERT_TRUE(prefix);
  EXPECT_FALSE(prefix->get(ROOT, "later"));
}

TEST(PersistenceTest, EveryTruncationAndSingleBitFlipOfAChangeFails) {
  Document doc(actor(1));
  ObjId t = *doc.put_object(ROOT, "t", ObjType::Text);
  ASSERT_TRUE(doc.splice_text(t, 0, 0, "abc"));
  ASSERT_TRUE(doc.put(ROOT, "n", 3.5));
  auto change = doc.get_changes({}).front();
  Bytes bytes(change.bytes().begin(), change.bytes().end());
  // Every strict prefix, the empty one included, must be rejected.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(Change::from_bytes(std::span(bytes).first(n))) << n;
  }
  for (std::size_t i = 0; i < bytes.size() * 8; ++i) {
    Bytes b = bytes;
    // Flips bit i%8 of byte i/8: i = 13 flips bit 5 of byte 1.
    b[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
    EXPECT_FALSE(Change::from_bytes(b)) << i;
  }
}

TEST(PersistenceTest, ChangesWaitForMissingDependencies) {
  Document a(actor(1));
  std::vector<Change> sent;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(a.put(ROOT, "k" + std::to_string(i), i));
    a.commit();
  }
  sent = a.get_changes({});
  Document b(actor(2));
  // Reversed, the first change comes last, so sent.back() is the one with no dependencies.
  std::reverse(sent.begin(), sent.end());
  // All but the first change: nothing can apply yet.
  ASSERT_TRUE(b.apply_changes(std::span(sent).first(4)));
  EXPECT_EQ(b.length(ROOT), 0u);
  EXPECT_TRUE(b.get_heads().empty());
  ASSERT_EQ(b.missing_deps().size(), 1u);
  // Only the first change is reported missing; the others it blocks are already held, waiting.
  EXPECT_EQ(b.missing_deps()[0], sent.back().hash());
  // Waiting changes survive a save and load, and are not written twice after.
  Bytes file = b.save();
  auto reloaded = Document::load(file);
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  EXPECT_EQ(reloaded->missing_deps(), b.missing_deps());
  ASSERT_TRUE(reloaded->apply_changes(std::span(sent).last(1)));
  EXPECT_EQ(reloaded->length(ROOT), 5u);
  Bytes tail = reloaded->save_incremental();
  // The tail is exactly the newly applied change: the four waiting ones were already in the full
  // save.
  EXPECT_EQ(tail.size(), sent.back().bytes().size());
  file.insert(file.end(), tail.begin(), tail.end());
  auto whole = Document::load(file);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->get_heads(), a.get_heads());

  // b still holds the four waiting changes; the first one releases them all.
  ASSERT_TRUE(b.apply_changes(std::span(sent).last(1)));
  EXPECT_EQ(b.length(ROOT), 5u);
  EXPECT_TRUE(b.missing_deps().empty());
  EXPECT_EQ(b.get_heads(), a.get_heads());
  // Duplicates are harmless.
  ASSERT_TRUE(b.apply_changes(sent));
  // Reapplying all five adds no change to the history.
  EXPECT_EQ(b.get_changes({}).size(), 5u);
}

TEST(PersistenceTest, AConflictingReuseOfASequenceNumberIsRejected) {
  Document a(actor(1));
  ASSERT_TRUE(a.put(ROOT, "x", 1));
  a.commit();
  Document twin(actor(1));  // same actor, different history
  ASSERT_TRUE(twin.put(ROOT, "x", 2));
  twin.commit();
  // twin's change has the same actor and sequence number as a's but other content.
  Status s = a.apply_changes(twin.get_changes({}));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().code, ErrorCode::InvalidChange);
  // The rejection leaves a's own value of 1 in place.
  EXPECT_EQ(std::get<std::int64_t>(a.get(ROOT, "x")->first.scalar()->content), 1);
}

}  // namespace
}  // namespace crdt
