/*
 * Exercises DocumentStore through open_migrating and open against real files in temporary
 * directories. The tests cover reopening after appends and whole saves, bounded growth, torn and
 * damaged tails, unreadable and older-layout files, empty files, and paths that cannot be used.
 * Each test writes numbered changes with write_change, persists them, closes the store by leaving
 * scope, and reads them back with read_change from a fresh store. Where it matters, the tests also
 * check stderr and the corrupt- copies left beside the file.
 */
#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "vesk_ui/persist.hpp"
#include "vesk_ui/text_splice.hpp"

namespace vesk_ui::persist {
namespace {

using test::file_bytes;
using test::files_starting;
using test::read_change;
using test::TempDir;
using test::write_bytes;
using test::write_change;

// A fresh random actor for each store, so each session writes as an actor of its own.
crdt::ActorId actor() {
  return crdt::ActorId::random();
}

TEST(DocumentStore, ReopenSeesEveryCommittedChange) {
  struct Case {
    const char* label;
    PersistOptions options;
  };
  // Going by the labels, the first field of PersistOptions is the size at which the file is
  // rewritten, and the second is whether to flush.
  const Case cases[] = {
      {"appends, seldom rewritten", PersistOptions{}},
      {"rewritten as a whole save almost every time", PersistOptions{1, true}},
      {"without flushing", PersistOptions{1 << 20, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const auto path = dir.path() / "not" / "yet" / "there" / "workspace.automerge";
    std::optional<crdt::ObjId> draft;
    std::string draft_text;
    int written = 0;
    // Each session persists 25 rounds and adds one unpersisted change, so written reaches 4 × 26 =
    // 104 by the end.
    for (int session = 0; session < 4; ++session) {
      DocumentStore store = open_migrating(actor(), c.options, path);
      ASSERT_EQ(store.path(), path);
      crdt::Document& doc = store.document();
      // Every earlier change must be here on reopening, including the unpersisted one each session
      // ended with.
      for (int i = 0; i < written; ++i) ASSERT_EQ(read_change(doc, i), i) << "session " << session;
      if (draft) {
        EXPECT_EQ(doc.text(*draft), draft_text);
      }

      // The text object is made only in the first session; later sessions find it again by the
      // same id.
      if (!draft) draft = doc.put_object(crdt::ROOT, "draft", crdt::ObjType::Text).value();
      for (int round = 0; round < 25; ++round, ++written) {
        write_change(doc, written);
        draft_text += static_cast<char>('a' + written % 26);
        // Each round appends one letter, so the diff splices in one character at the end.
        ASSERT_TRUE(splice_text_diffed(doc, *draft, draft_text).ok());
        const auto error = store.persist();
        ASSERT_FALSE(error.has_value()) << error->message;
      }
      // Left unpersisted on purpose: closing the store writes it.
      write_change(doc, written++);
    }
    DocumentStore reopened = open_migrating(actor(), c.options, path);
    for (int i = 0; i < written; ++i) EXPECT_EQ(read_change(reopened.document(), i), i);
    EXPECT_EQ(reopened.document().text(*draft), draft_text);
    EXPECT_TRUE(files_starting(path.parent_path(), "workspace.automerge.").empty());
  }
}

TEST(DocumentStore, RewritesTheFileOnceTheAppendedChunksOutgrowIt) {
  TempDir dir;
  const auto path = dir.path() / "doc";
  // Threshold 256 without flushing; 400 persisted changes let appends pile up past the threshold
  // and force rewrites.
  DocumentStore store = open_migrating(actor(), PersistOptions{256, false}, path);
  std::uintmax_t largest = 0;
  for (int i = 0; i < 400; ++i) {
    write_change(store.document(), i);
    ASSERT_FALSE(store.persist().has_value());
    largest = std::max(largest, std::filesystem::file_size(path));
  }
  // whole is the size of one full save now; with whole = 10000, the file may never exceed 2 ×
  // 10000 + 256 + 512 = 20768 bytes.
  const std::uintmax_t whole = store.document().save().size();
  // Appends grow the file to at most about twice a whole save (or the threshold) before it is
  // rewritten, never without bound.
  EXPECT_LE(largest, 2 * whole + 256 + 512);
  EXPECT_LE(std::filesystem::file_size(path), 2 * whole + 256 + 512);
}

TEST(DocumentStore, DropsATornOrDamagedTail) {
  struct Case {
    const char* label;
    // True flips a bit three bytes from the end; false cuts off the last three bytes.
    bool flip_inside_last_chunk_instead_of_cutting;
    // Only the damaged frame is kept as a corrupt- copy; a torn tail is simply dropped.
    bool expect_copy;
  };
  const Case cases[] = {
      {"last chunk cut short by a crash", false, false},
      {"last chunk with a flipped byte", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const auto path = dir.path() / "workspace.automerge";
    std::uintmax_t before_last = 0;
    {
      DocumentStore store = open_migrating(actor(), {}, path);
      for (int i = 0; i < 5; ++i) {
        write_change(store.document(), i);
        ASSERT_FALSE(store.persist().has_value());
        // The file's size after change 3, without the fifth frame; reopening must bring the file
        // back to this size.
        if (i == 3) before_last = std::filesystem::file_size(path);
      }
    }
    std::vector<std::uint8_t> bytes = file_bytes(path);
    // The fifth frame is longer than 8 bytes, so the cut or the flip lands inside it and not in an
    // earlier frame.
    ASSERT_GT(bytes.size(), before_last + 8);
    if (c.flip_inside_last_chunk_instead_of_cutting) {
      // A flipped bit leaves a whole frame that fails its checksum, where the cut leaves one that
      // looks torn.
      bytes[bytes.size() - 3] ^= 0x40;
    } else {
      bytes.resize(bytes.size() - 3);
    }
    write_bytes(path, bytes);

    // Capturing starts before open, so the store's report naming the file is caught.
    testing::internal::CaptureStderr();
    {
      DocumentStore store = open_migrating(actor(), {}, path);
      const std::string told = testing::internal::GetCapturedStderr();
      EXPECT_NE(told.find(path.string()), std::string::npos) << told;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(read_change(store.document(), i), i);
      EXPECT_FALSE(read_change(store.document(), 4).has_value());
      // In both cases the bad frame is cut off, back to the size the file had after change 3.
      EXPECT_EQ(std::filesystem::file_size(path), before_last);

      const auto copies = files_starting(dir.path(), "workspace.automerge.corrupt-");
      if (c.expect_copy) {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(file_bytes(copies[0]), bytes);
        EXPECT_NE(told.find(copies[0].string()), std::string::npos) << told;
      } else {
        EXPECT_TRUE(copies.empty());
      }
      // Later changes go after the good part and read back.
      write_change(store.document(), 5);
      ASSERT_FALSE(store.persist().has_value());
    }
    DocumentStore reopened = open_migrating(actor(), {}, path);
    EXPECT_EQ(read_change(reopened.document(), 3), 3);
    EXPECT_EQ(read_change(reopened.document(), 5), 5);
  }
}

TEST(DocumentStore, KeepsAnUnreadableFileBesideAndStartsAnew) {
  TempDir dir;
  const auto path = dir.path() / "workspace.automerge";
  // Three unreadable contents, one per round, each written over the file the previous round left.
  const std::vector<std::vector<std::uint8_t>> garbage = {
      {'n', 'o', 't', ' ', 'a', ' ', 'd', 'o', 'c'},
      {0x85, 0x6f, 0x4a, 0x83, 0x00, 0x01, 0x02},
      std::vector<std::uint8_t>(3000, 0xff),
  };
  for (std::size_t round = 0; round < garbage.size(); ++round) {
    SCOPED_TRACE(round);
    write_bytes(path, garbage[round]);
    {
      testing::internal::CaptureStderr();
      DocumentStore store = open_migrating(actor(), {}, path);
      const std::string told = testing::internal::GetCapturedStderr();

      // Every earlier copy is still there, none overwritten: each round adds one.
      const auto copies = files_starting(dir.path(), "workspace.automerge.corrupt-");
      // Copies accumulate: round r must find r + 1 of them, so each new copy needs a name no
      // earlier copy took.
      ASSERT_EQ(copies.size(), round + 1);
      std::size_t rounds_kept = 0;
      for (const auto& copy : copies) {
        const auto kept = file_bytes(copy);
        // Counts the copies equal to some round's garbage; a total of round + 1 means the bytes of
        // every round survive in a copy.
        for (std::size_t r = 0; r <= round; ++r) rounds_kept += kept == garbage[r] ? 1 : 0;
        if (kept == garbage[round]) {
          EXPECT_NE(told.find(copy.string()), std::string::npos) << told;
        }
      }
      EXPECT_EQ(rounds_kept, round + 1);

      EXPECT_EQ(store.path(), path);
      EXPECT_EQ(store.document().length(crdt::ROOT), 0u);
      write_change(store.document(), 7);
      ASSERT_FALSE(store.persist().has_value());
    }
    DocumentStore reopened = open_migrating(actor(), {}, path);
    EXPECT_EQ(read_change(reopened.document(), 7), 7);
  }
}

TEST(DocumentStore, AWholeSaveCutShortIsKeptBeside) {
  TempDir dir;
  const auto path = dir.path() / "workspace.automerge";
  {
    // A tiny threshold: the file ends up as one whole save.
    DocumentStore store = open_migrating(actor(), PersistOptions{1, true}, path);
    // All 50 changes go in with a single persist, so there is one save to cut in half.
    for (int i = 0; i < 50; ++i) write_change(store.document(), i);
    ASSERT_FALSE(store.persist().has_value());
  }
  std::vector<std::uint8_t> bytes = file_bytes(path);
  // A half save cannot be read; unlike a torn appended tail, it is kept as a copy, and the store
  // starts an empty document.
  bytes.resize(bytes.size() / 2);
  write_bytes(path, bytes);

  testing::internal::CaptureStderr();
  DocumentStore store = open_migrating(actor(), {}, path);
  const std::string told = testing::internal::GetCapturedStderr();
  const auto copies = files_starting(dir.path(), "workspace.automerge.corrupt-");
  ASSERT_EQ(copies.size(), 1u) << told;
  EXPECT_EQ(file_bytes(copies[0]), bytes);
  EXPECT_NE(told.find(copies[0].string()), std::string::npos) << told;
  EXPECT_EQ(store.document().length(crdt::ROOT), 0u);
}

// Files written before chunks were framed: the document library's save and the chunks appended
// after it, as they are.
TEST(DocumentStore, FilesOfTheEarlierLayoutStillOpen) {
  struct Case {
    const char* label;
    bool damage_a_middle_chunk;
  };
  const Case cases[] = {{"intact", false}, {"a chunk in the middle damaged", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const auto path = dir.path() / "workspace.automerge";
    crdt::Document old(actor());
    for (int i = 0; i < 10; ++i) write_change(old, i);
    std::vector<std::uint8_t> bytes = old.save();
    // middle is taken before change 20's chunk is appended, so it is the offset where that chunk
    // starts.
    std::size_t middle = 0;
    for (int i = 10; i < 30; ++i) {
      write_change(old, i);
      if (i == 20) middle = bytes.size();
      const crdt::Bytes chunk = old.save_incremental();
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    // Damages change 20's chunk; the test expects changes 0 to 19 to load and the later chunks to
    // wait.
    if (c.damage_a_middle_chunk) bytes[middle + 20] ^= 0x55;
    write_bytes(path, bytes);
    // The fork holds every change, so it can later resend the damaged one as a peer would.
    crdt::Document peer = old.fork();

    {
      DocumentStore store = open_migrating(actor(), {}, path);
      for (int i = 0; i < 20; ++i) EXPECT_EQ(read_change(store.document(), i), i);
      // The chunks after the damaged one build on it: they wait for it.
      EXPECT_EQ(read_change(store.document(), 25).has_value(), !c.damage_a_middle_chunk);
      EXPECT_EQ(store.status().kept_aside.has_value(), c.damage_a_middle_chunk);
      EXPECT_EQ(store.document().missing_deps().size(), c.damage_a_middle_chunk ? 1u : 0u);
      write_change(store.document(), 30);
      ASSERT_FALSE(store.persist().has_value());
      if (c.damage_a_middle_chunk) {
        // The peer's full history supplies the lost change; the waiting changes then apply, and
        // the next persist saves them.
        ASSERT_TRUE(store.document().apply_changes(peer.get_changes({})).ok());
        ASSERT_FALSE(store.persist().has_value());
      }
    }
    DocumentStore reopened = open_migrating(actor(), {}, path);
    for (int i = 0; i <= 30; ++i) EXPECT_EQ(read_change(reopened.document(), i), i) << i;
    // After the clean reopen the status equals the default one: no kept_aside copy and no notice.
    EXPECT_EQ(reopened.status(), StoreStatus{});
  }
}

TEST(DocumentStore, AnEmptyFileIsANewDocument) {
  TempDir dir;
  const auto path = dir.path() / "workspace.automerge";
  // A zero-length file counts as a new document, not an unreadable one, so no copy is made.
  write_bytes(path, {});
  {
    DocumentStore store = open_migrating(actor(), {}, path);
    EXPECT_EQ(store.path(), path);
    write_change(store.document(), 1);
  }
  EXPECT_TRUE(files_starting(dir.path(), "workspace.automerge.").empty());
  EXPECT_EQ(read_change(open_migrating(actor(), {}, path).document(), 1), 1);
}

TEST(DocumentStore, KeepsTheDocumentInMemoryWhenTheFileCannotBeUsed) {
  TempDir dir;
  const auto path = dir.path() / "workspace.automerge";
  struct Case {
    const char* label;
    std::filesystem::path path;
    std::string told;
  };
  std::filesystem::create_directories(dir.path() / "a-directory");
  write_bytes(dir.path() / "a-file", {'x'});
  // holder keeps path open, so the third case's store meets a file already held.
  DocumentStore holder = open_migrating(actor(), {}, path);
  write_change(holder.document(), 1);
  ASSERT_FALSE(holder.persist().has_value());
  const Case cases[] = {
      {"the path is a directory", dir.path() / "a-directory", "a-directory"},
      {"the folder cannot be made", dir.path() / "a-file" / "doc", "a-file"},
      {"another store has it open", path, "open in another store"},
  };
  // In each case the store falls back to memory: persist reports no error, path() is empty, and
  // nothing is written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStderr();
    {
      DocumentStore store = open_migrating(actor(), {}, c.path);
      const std::string told = testing::internal::GetCapturedStderr();
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
      EXPECT_NE(told.find("will not be saved"), std::string::npos) << told;
      EXPECT_FALSE(store.path().has_value());
      write_change(store.document(), 2);
      EXPECT_FALSE(store.persist().has_value());
      EXPECT_EQ(read_change(store.document(), 2), 2);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a-directory"));
    EXPECT_EQ(file_bytes(dir.path() / "a-file"), std::vector<std::uint8_t>{'x'});
  }
  // The holder's file was left alone; replacing the holder writes its last change.
  write_change(holder.document(), 3);
  holder = open(actor(), {});
  DocumentStore reopened = open_migrating(actor(), {}, path);
  EXPECT_EQ(read_change(reopened.document(), 1), 1);
  // Change 2 went only into stores kept in memory, so the file must not have it.
  EXPECT_FALSE(read_change(reopened.document(), 2).has_value());
  EXPECT_EQ(read_change(reopened.document(), 3), 3);
}

TEST(DocumentStore, OpenWithoutAFileKeepsTheDocumentInMemory) {
  TempDir dir;
  const auto cwd = std::filesystem::current_path();
  // Running inside the empty temporary directory shows that open without a path creates no file in
  // the working directory.
  std::filesystem::current_path(dir.path());
  {
    DocumentStore store = open(actor(), {});
    EXPECT_FALSE(store.path().has_value());
    write_change(store.document(), 1);
    EXPECT_FALSE(store.persist().has_value());
    EXPECT_EQ(read_change(store.document(), 1), 1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace vesk_ui::persist
