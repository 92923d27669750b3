// The store under faults of the disk and of the file, on real files: for each, how many of the
// changes it reported saved are there after a restart, and what its status said.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "fault_support.hpp"
#include "store_test_support.hpp"
#include "vesk_ui/persist.hpp"

namespace vesk_ui::persist {
namespace {

using test::file_bytes;
using test::files_starting;
using test::read_change;
using test::TempDir;
using test::write_bytes;
using test::write_change;

const char* condition_name(StoreCondition condition) {
  switch (condition) {
    case StoreCondition::Saving:
      return "Saving";
    case StoreCondition::NotSaving:
      return "NotSaving";
    case StoreCondition::InMemory:
      return "InMemory";
  }
  return "?";
}

// What one fault did. Passed from a child process as text, one field per line.
struct Outcome {
  std::string setup;  // how the fault was made
  int written = 0;
  // persist() gave no error while the status said Saving.
  int reported_saved = 0;
  // Of those, not in the document after the restart (once a peer sent back what the disk
  // damaged, for damage).
  int lost = -1;
  // Of all written, in the document right after the restart.
  int found_after_restart = 0;
  // The first status other than Saving while the fault lasted, and its message.
  StoreCondition during = StoreCondition::Saving;
  std::string during_message;
  // The status once the fault was gone (or after the restart, where it lasts).
  StoreCondition after = StoreCondition::Saving;
  bool failed_rewrite = false;  // a rewrite of the whole file failed on the way
  bool kept_aside = false;      // a copy of the damaged file is beside it
  std::string told;             // the conditions the status listener was given, in order
  // What the window showed (status_lines, joined by " | "): the first time it showed anything
  // while the fault lasted (for faults found on opening: after the restart), and at the end.
  std::string shown_during;
  std::string shown_after;

  std::string text() const {
    std::ostringstream out;
    out << setup << '\n'
        << written << ' ' << reported_saved << ' ' << lost << ' ' << found_after_restart << ' '
        << static_cast<int>(during) << ' ' << static_cast<int>(after) << ' ' << failed_rewrite
        << ' ' << kept_aside << '\n'
        << told << '\n'
        << shown_during << '\n'
        << shown_after << '\n'
        << during_message;
    return out.str();
  }
  static Outcome from_text(const std::string& text) {
    Outcome o;
    std::istringstream in(text);
    std::getline(in, o.setup);
    int during = 0, after = 0;
    in >> o.written >> o.reported_saved >> o.lost >> o.found_after_restart >> during >> after >>
        o.failed_rewrite >> o.kept_aside;
    in.ignore(1);
    std::getline(in, o.told);
    std::getline(in, o.shown_during);
    std::getline(in, o.shown_after);
    std::getline(in, o.during_message);
    o.during = static_cast<StoreCondition>(during);
    o.after = static_cast<StoreCondition>(after);
    return o;
  }
};

crdt::ActorId actor() {
  return crdt::ActorId::random();
}

std::string shown(const StoreStatus& status) {
  std::string text;
  for (const std::string& line : status_lines(status)) text += (text.empty() ? "" : " | ") + line;
  return text;
}

// What the window shows now: the first thing shown while the fault lasts is kept.
void look_at_window(const StoreStatus& status, Outcome& out) {
  if (out.shown_during.empty()) out.shown_during = shown(status);
  out.shown_after = shown(status);
}

// Makes the changes [from, to), persisting after each, as the frame loop does.
void write_changes(DocumentStore& store, int from, int to, std::vector<int>& saved, Outcome& out) {
  for (int i = from; i < to; ++i, ++out.written) {
    write_change(store.document(), i);
    const bool no_error = !store.persist().has_value();
    const StoreStatus& status = store.status();
    look_at_window(status, out);
    if (no_error && status.condition == StoreCondition::Saving) {
      saved.push_back(i);
    } else if (out.during == StoreCondition::Saving) {
      out.during = status.condition;
      out.during_message = status.message;
    }
  }
  out.reported_saved = static_cast<int>(saved.size());
}

void count_after_restart(const crdt::Document& doc, const std::vector<int>& saved, Outcome& out) {
  out.lost = static_cast<int>(
      std::count_if(saved.begin(), saved.end(), [&](int i) { return read_change(doc, i) != i; }));
  out.found_after_restart = 0;
  for (int i = 0; i < out.written; ++i) out.found_after_restart += read_change(doc, i) == i;
}

// The disk fills up while changes are written (rewrites into one whole save fail first, then
// appends), then space is freed again.
Outcome full_disk(const std::filesystem::path& dir) {
  const std::filesystem::path disk = dir / "disk";
  std::filesystem::create_directories(disk);
  Outcome out;
  const bool tmpfs = test::mount_small_tmpfs(disk, 1 << 20);
  out.setup = tmpfs ? "a tmpfs of 1 MiB, filled to 24 KiB free"
                    : "a file size limit of the file's size + 24 KiB (no tmpfs here)";
  const std::filesystem::path path = disk / "workspace.automerge";
  std::vector<int> saved;
  {
    test::StderrToFile log(dir / "stderr.txt");
    {
      DocumentStore store = open_migrating(actor(), PersistOptions{16 << 10, true}, path);
      store.on_status_change([&](const StoreStatus& status) {
        out.told += out.told.empty() ? "" : " > ";
        out.told += condition_name(status.condition);
      });
      write_changes(store, 0, 300, saved, out);
      std::filesystem::path filler;
      if (tmpfs) {
        filler = test::fill_up(disk, 24 << 10);
      } else {
        test::limit_file_size(std::filesystem::file_size(path) + (24 << 10));
      }
      write_changes(store, 300, 2000, saved, out);
      if (tmpfs) {
        std::filesystem::remove(filler);
      } else {
        test::lift_file_size_limit();
      }
      write_changes(store, 2000, 3000, saved, out);
      out.after = store.status().condition;
    }
    out.failed_rewrite = log.read().find("cannot rewrite") != std::string::npos;
  }
  count_after_restart(open_migrating(actor(), {}, path).document(), saved, out);
  return out;
}

// The file may be written, the directory holding it not: no rewrite can take the file's name.
Outcome read_only_directory(const std::filesystem::path& dir) {
  const std::filesystem::path folder = dir / "read-only";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "workspace.automerge";
  Outcome out;
  out.setup = "the folder made read-only (mode 555) after the file was made";
  std::vector<int> saved;
  { DocumentStore store = open_migrating(actor(), {}, path); }
  if (!test::become_ordinary_user({dir, folder, path})) return out;
  ::chmod(folder.c_str(), 0555);
  {
    test::StderrToFile log(dir / "stderr.txt");
    {
      // Not flushed: what is measured is which writes fail, not the disk's speed.
      DocumentStore store = open_migrating(actor(), PersistOptions{4 << 10, false}, path);
      write_changes(store, 0, 3010, saved, out);
      out.after = store.status().condition;
    }
    out.failed_rewrite = log.read().find("cannot rewrite") != std::string::npos;
  }
  count_after_restart(open_migrating(actor(), {}, path).document(), saved, out);
  ::chmod(folder.c_str(), 0755);
  return out;
}

// Four bytes of the file overwritten at three quarters of it. The changes after the damaged
// chunk build on the one in it: they are kept, waiting, and apply once a peer sends it back.
Outcome damaged_chunk_in_the_middle(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "workspace.automerge";
  Outcome out;
  out.setup = "4 bytes overwritten at 3/4 of a file of 1652 appended changes";
  std::vector<int> saved;
  std::optional<crdt::Document> peer;
  {
    DocumentStore store = open_migrating(actor(), PersistOptions{1 << 20, false}, path);
    write_changes(store, 0, 1652, saved, out);
    peer = store.document().fork();
  }
  std::vector<std::uint8_t> bytes = file_bytes(path);
  const std::size_t at = bytes.size() * 3 / 4;
  for (std::size_t i = at; i < at + 4; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
  write_bytes(path, bytes);
  {
    DocumentStore reopened = open_migrating(actor(), {}, path);
    out.after = reopened.status().condition;
    look_at_window(reopened.status(), out);
    out.kept_aside = reopened.status().kept_aside.has_value() &&
                     file_bytes(*reopened.status().kept_aside) == bytes;
    if (reopened.status().notice.find("apply once those arrive") == std::string::npos) {
      out.during_message = "no notice of the waiting changes: " + reopened.status().notice;
    }
    count_after_restart(reopened.document(), saved, out);
    // A peer that has everything sends it; the changes that waited apply and are saved.
    EXPECT_TRUE(reopened.document().apply_changes(peer->get_changes({})).ok());
    EXPECT_FALSE(reopened.persist().has_value());
  }
  Outcome again = out;
  {
    DocumentStore restarted = open_migrating(actor(), {}, path);
    count_after_restart(restarted.document(), saved, again);
    // The notice was for the session that found the damage.
    EXPECT_EQ(shown(restarted.status()), "");
  }
  out.lost = again.lost;
  // The file was rewritten without the damage: no further copy is made.
  EXPECT_EQ(files_starting(dir, "workspace.automerge.corrupt-").size(), 1u);
  return out;
}

// A crash in the middle of an append: the last chunk is only half there. It was never
// reported saved.
Outcome truncated_tail(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "workspace.automerge";
  Outcome out;
  out.setup = "half of one more chunk after 500 saved ones";
  std::vector<int> saved;
  std::uintmax_t before = 0;
  {
    DocumentStore store = open_migrating(actor(), {}, path);
    write_changes(store, 0, 500, saved, out);
    before = std::filesystem::file_size(path);
    write_change(store.document(), 500);
    store.persist();
  }
  std::vector<std::uint8_t> bytes = file_bytes(path);
  bytes.resize(before + (bytes.size() - before) / 2);
  write_bytes(path, bytes);
  DocumentStore reopened = open_migrating(actor(), {}, path);
  out.after = reopened.status().condition;
  look_at_window(reopened.status(), out);
  out.kept_aside = reopened.status().kept_aside.has_value();
  if (!reopened.status().notice.empty() || std::filesystem::file_size(path) != before) {
    out.during_message = "told of a torn write or left it: " + reopened.status().notice;
  }
  count_after_restart(reopened.document(), saved, out);
  return out;
}

// Something at the path that must not be read or written; `make` puts it there.
Outcome refused_path(const std::filesystem::path& path, const std::string& setup,
                     const std::function<void()>& make, const std::function<bool()>& untouched) {
  Outcome out;
  out.setup = setup;
  make();
  std::vector<int> saved;
  {
    DocumentStore store = open_migrating(actor(), {}, path);
    write_changes(store, 0, 10, saved, out);
    out.after = store.status().condition;
  }
  if (!untouched()) out.during_message += " (the path was changed)";
  out.lost = 0;  // nothing was reported saved
  return out;
}

struct FaultRow {
  const char* fault;
  std::function<Outcome(const std::filesystem::path& dir)> run;
  bool in_child;  // mounts, limits or a change of user that must end with the scenario
  StoreCondition during;
  const char* message_part;  // in the status message while it lasted
  StoreCondition after;
  bool kept_aside;
  // What the window shows (parts of status_lines; empty: nothing): while the fault lasted (for
  // faults found on opening: after the restart), and at the end.
  struct {
    const char* during;
    const char* after;
  } shows;
  bool failed_rewrite = false;  // the fault made a rewrite of the whole file fail on the way
  const char* told = "";        // what the status listener heard, where it listened
};

TEST(DocumentStoreFaults, ChangesReportedSavedSurviveEveryFault) {
  const auto pipe_at = [](const std::filesystem::path& dir) { return dir / "workspace.automerge"; };
  const FaultRow rows[] = {
      {"full disk",
       full_disk,
       true,
       StoreCondition::NotSaving,
       "Changes are not being saved",
       StoreCondition::Saving,
       false,
       {"Changes are not being saved: cannot write ", ""},
       true,
       "Saving > NotSaving > Saving"},
      {"read-only directory",
       read_only_directory,
       true,
       StoreCondition::Saving,
       "",
       StoreCondition::Saving,
       false,
       {"", ""},
       true},
      {"damaged chunk in the middle",
       damaged_chunk_in_the_middle,
       false,
       StoreCondition::Saving,
       "",
       StoreCondition::Saving,
       true,
       {"Everything else in it was read, and the file as it was is kept as ",
        "apply once those arrive from a peer."}},
      {"truncated tail",
       truncated_tail,
       false,
       StoreCondition::Saving,
       "",
       StoreCondition::Saving,
       false,
       {"", ""}},
      {"a directory at the path",
       [&](const std::filesystem::path& dir) {
         const auto path = pipe_at(dir);
         return refused_path(
             path, "mkdir", [&] { std::filesystem::create_directory(path); },
             [&] { return std::filesystem::is_directory(path); });
       },
       false,
       StoreCondition::InMemory,
       "is a directory, not a regular file",
       StoreCondition::InMemory,
       false,
       {"Changes are not being saved: ", "is a directory, not a regular file; it was left"}},
      {"a pipe at the path",
       [&](const std::filesystem::path& dir) {
         const auto path = pipe_at(dir);
         return refused_path(
             path, "mkfifo", [&] { ::mkfifo(path.c_str(), 0600); },
             [&] { return std::filesystem::is_fifo(path); });
       },
       false,
       StoreCondition::InMemory,
       "is a pipe, not a regular file",
       StoreCondition::InMemory,
       false,
       {"Changes are not being saved: ", "is a pipe, not a regular file"}},
      {"a device behind a link at the path",
       [&](const std::filesystem::path& dir) {
         const auto path = pipe_at(dir);
         return refused_path(
             path, "a link to /dev/zero",
             [&] { std::filesystem::create_symlink("/dev/zero", path); },
             [&] { return std::filesystem::is_symlink(path); });
       },
       false,
       StoreCondition::InMemory,
       "is a character device, not a regular file",
       StoreCondition::InMemory,
       false,
       {"Changes are not being saved: ", "is a character device, not a regular file"}},
      {"a file over the limit",
       [&](const std::filesystem::path& dir) {
         const auto path = pipe_at(dir);
         return refused_path(
             path, "a sparse file of 1 GiB + 1 byte",
             [&] {
               write_bytes(path, {'V', 'K', 'S', 'F'});
               std::filesystem::resize_file(path, kMaxDocumentFileBytes + 1);
             },
             [&] {
               char head[4] = {};
               std::ifstream(path, std::ios::binary).read(head, sizeof head);
               return std::filesystem::file_size(path) == kMaxDocumentFileBytes + 1 &&
                      std::equal(head, head + 4, "VKSF") &&
                      files_starting(dir, "workspace.automerge.").empty();
             });
       },
       false,
       StoreCondition::InMemory,
       "is larger than 1 GiB",
       StoreCondition::InMemory,
       false,
       {"Changes are not being saved: ", "is larger than 1 GiB"}},
      {"another copy holds the file",
       [&](const std::filesystem::path& dir) {
         const auto path = pipe_at(dir);
         std::optional<DocumentStore> holder;
         Outcome out = refused_path(
             path, "a second store on the same file",
             [&] { holder.emplace(open_migrating(actor(), {}, path)); },
             [&] {
               write_change(holder->document(), 99);
               return !holder->persist().has_value();
             });
         return out;
       },
       false,
       StoreCondition::InMemory,
       "Another copy of the program holds",
       StoreCondition::InMemory,
       false,
       {"Another copy of the program holds ", ": nothing typed here is saved."}},
  };
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.fault);
    TempDir dir;
    Outcome out;
    if (row.in_child) {
      const std::optional<std::string> text =
          test::run_in_child([&] { return row.run(dir.path()).text(); });
      ASSERT_TRUE(text) << "the scenario's process died";
      out = Outcome::from_text(*text);
    } else {
      out = row.run(dir.path());
    }
    std::printf(
        "[ fault    ] %-36s %s: %d written, %d reported saved, %d of them lost, %d found "
        "after restart; status while it lasted %s \"%s\", then %s; the window showed \"%s\", "
        "then \"%s\"\n",
        row.fault, out.setup.c_str(), out.written, out.reported_saved, out.lost,
        out.found_after_restart, condition_name(out.during), out.during_message.c_str(),
        condition_name(out.after), out.shown_during.c_str(), out.shown_after.c_str());
    EXPECT_EQ(out.lost, 0);
    EXPECT_EQ(out.during, row.during);
    EXPECT_NE(out.during_message.find(row.message_part), std::string::npos) << out.during_message;
    if (*row.message_part == '\0') {
      EXPECT_EQ(out.during_message, "");
    }
    EXPECT_EQ(out.after, row.after);
    EXPECT_EQ(out.kept_aside, row.kept_aside);
    EXPECT_EQ(out.told, row.told);
    for (const auto& [shown, part] : {std::pair{out.shown_during, row.shows.during},
                                      std::pair{out.shown_after, row.shows.after}}) {
      if (*part == '\0') {
        EXPECT_EQ(shown, "") << "the window shows something where all is well";
      } else {
        EXPECT_NE(shown.find(part), std::string::npos) << "the window shows: " << shown;
      }
    }
    // A file size limit lets a whole save (smaller than the appended file) through; only a
    // full file system makes the rewrite fail.
    if (out.setup.find("limit") == std::string::npos) {
      EXPECT_EQ(out.failed_rewrite, row.failed_rewrite);
    }
  }
}

}  // namespace
}  // namespace vesk_ui::persist
