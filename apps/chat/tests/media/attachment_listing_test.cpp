/*
 * Tests the attachment picker's directory walk and sorted listing on real trees built in temporary
 * directories. It also covers workspace errors, the attachment-directory variable and the
 * name-based image and video checks. Each `ListingCase` row is turned into files by `build`, then
 * `walk_dir` and `list_files_sorted` run on it, and `describe` renders the listing as text to
 * compare with the row. Rows marked unprivileged run both calls in a child that has dropped root,
 * because root would read locked entries anyway. Separate tests check the two caps at scale, links
 * to directories, and the stable order of names that are equal in lower case.
 */
#include "media/attachment_listing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "attachment_test_support.hpp"
#include "media/attachment_dir.hpp"
#include "temp_dir.hpp"

namespace chat::media {
namespace {

namespace fs = std::filesystem;
using testing::as_unprivileged_user;
using testing::open_to_everyone;
using testing::write_file;
using testing::write_sized_file;

// One thing in a tree: a file of `size` bytes, a directory, a link to `target`, a named pipe, or
// `count` files named "<path>NNN" (all of `size` bytes).
struct Node {
  // `Locked` creates nothing: it sets mode 0 on a path an earlier node made. `Many` uses `path` as
  // a name prefix.
  enum Kind { File, Dir, Link, Fifo, Many, Locked } kind;
  std::string path;
  std::uint64_t size = 0;
  std::string target{};
  int count = 0;
};

// Nodes are made in vector order, so a parent must come before its children, and `Locked` must
// come after its target and after everything written inside it. A failed `mkfifo` assertion
// returns from `build` only, and the test goes on with the tree made so far.
void build(const fs::path& root, const std::vector<Node>& nodes) {
  for (const Node& node : nodes) {
    const fs::path at = root / node.path;
    switch (node.kind) {
      case Node::File:
        write_sized_file(at, node.size);
        break;
      case Node::Dir:
        fs::create_directories(at);
        break;
      case Node::Locked:
        ::chmod(at.c_str(), 0);
        break;
      case Node::Link:
        fs::create_symlink(node.target, at);
        break;
      case Node::Fifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
        break;
      case Node::Many:
        // Three-digit suffixes keep the name order equal to the number order below 1000. For
        // example, count 201 with prefix "file-" gives file-000 through file-200.
        for (int i = 0; i < node.count; ++i) {
          char name[16];
          std::snprintf(name, sizeof name, "%03d", i);
          write_sized_file(root / (node.path + name), node.size);
        }
        break;
    }
  }
}

// What a listing shows, one entry a line: name, its path below the root, size, video flag.
std::string describe(const fs::path& root, const std::vector<PickerEntry>& entries) {
  std::string out;
  for (const PickerEntry& entry : entries) {
    // `lexically_relative` gives the path below the root, for example "sub/inner.txt". `native()`
    // keeps the raw bytes, so a name that is not UTF-8 shows here exactly as it sits on disk.
    const std::string below = fs::path(entry.path).lexically_relative(root).native();
    out += entry.name + " @" + below + " " + std::to_string(entry.size) +
           (entry.is_video ? " video" : "") + "\n";
  }
  return out;
}

// `walked_count` is the size of what `walk_dir` fills in, and `listed_count` is the size of what
// `list_files_sorted` returns. They differ only in the first row, where the caps apply.
struct ListingCase {
  const char* label;
  std::vector<Node> tree;
  // The listing as `describe` writes it; empty when the row checks counts only.
  std::string listed;
  std::size_t walked_count;
  std::size_t listed_count;
  // Looked at by a user without root's rights (unreadable things stay unreadable).
  bool unprivileged = false;
};

const std::vector<ListingCase>& listing_cases() {
  // Built once and shared by every run of the test. Directories never count as entries. In the
  // subdirectory row only top.txt and sub/inner.txt are counted, so both counts are 2. In the
  // unprivileged row, closed.txt still shows its size of 3 even though it cannot be read.
  static const std::vector<ListingCase> cases = {
      {"the walk stops at 200 entries and the listing keeps 60",
       {{Node::Many, "file-", 3, "", 201}},
       "",
       200,
       60},
      {"a direct subdirectory is walked, its own subdirectory is not",
       {{Node::File, "top.txt", 3},
        {Node::Dir, "sub"},
        {Node::File, "sub/inner.txt", 4},
        {Node::Dir, "sub/deeper"},
        {Node::File, "sub/deeper/hidden.txt", 5}},
       "inner.txt @sub/inner.txt 4\n"
       "top.txt @top.txt 3\n",
       2,
       2},
      {"names are ordered by their lower-case form",
       {{Node::File, "b.PNG", 1}, {Node::File, "A.txt", 2}, {Node::File, "a.mov", 3}},
       "a.mov @a.mov 3 video\n"
       "A.txt @A.txt 2\n"
       "b.PNG @b.PNG 1\n",
       3,
       3},
      {"lower-case forms beyond ASCII",
       {{Node::File, "Zebra.txt", 1},
        {Node::File,
         "\xc3\x89"
         "clair.txt",
         2},                                            // É, whose lower case sorts after å
        {Node::File, "\xc3\xa5ngstr\xc3\xb6m.txt", 3},  // å
        {Node::File, "apple.txt", 4}},
       "apple.txt @apple.txt 4\n"
       "Zebra.txt @Zebra.txt 1\n"
       "\xc3\xa5ngstr\xc3\xb6m.txt @\xc3\xa5ngstr\xc3\xb6m.txt 3\n"
       "\xc3\x89"
       "clair.txt @\xc3\x89"
       "clair.txt 2\n",
       4,
       4},
      {"links are entries, followed for their size but never walked",
       {{Node::File, "target.txt", 5},
        {Node::Link, "link.txt", 0, "target.txt"},
        {Node::Link, "dangling.txt", 0, "nowhere.txt"},
        {Node::Dir, "real"},
        {Node::File, "real/x.txt", 6}},
       "dangling.txt @dangling.txt 0\n"
       "link.txt @link.txt 5\n"
       "target.txt @target.txt 5\n"
       "x.txt @real/x.txt 6\n",
       4,
       4},
      {"a named pipe is an entry of size 0",
       {{Node::Fifo, "pipe.mp4"}, {Node::File, "a.txt", 1}},
       "a.txt @a.txt 1\n"
       "pipe.mp4 @pipe.mp4 0 video\n",
       2,
       2},
      {"a name that is not UTF-8 is shown lossily and keeps its path",
       {{Node::File, "caf\xe9.mp4", 7}},
       "caf\xef\xbf\xbd.mp4 @caf\xe9.mp4 7 video\n",
       1,
       1},
      {"an unreadable subdirectory adds nothing, an unreadable file is still listed",
       {{Node::File, "open.txt", 2},
        {Node::File, "closed.txt", 3},
        {Node::Locked, "closed.txt"},
        {Node::Dir, "locked"},
        {Node::File, "locked/secret.txt", 4},
        {Node::Locked, "locked"}},
       "closed.txt @closed.txt 3\n"
       "open.txt @open.txt 2\n",
       2,
       2,
       true},
  };
  return cases;
}

TEST(AttachmentListing, WalksAndSortsRealTrees) {
  for (const ListingCase& row : listing_cases()) {
    SCOPED_TRACE(row.label);
    vesk_ui::testing::TempDir temp;
    ASSERT_FALSE(temp.path().empty());
    // A fresh temporary directory belongs to its owner alone, so without this the child running as
    // nobody could not enter the root at all.
    open_to_everyone(temp.path());
    const fs::path root = temp.path();
    build(root, row.tree);

    std::vector<PickerEntry> walked;
    std::vector<PickerEntry> listed;
    if (row.unprivileged) {
      // The child returns one string, the walk count, a newline and then the description, so a
      // single comparison checks both. Its `PickerEntry` vectors never reach the parent.
      std::optional<std::string> seen = as_unprivileged_user([&] {
        std::vector<PickerEntry> w;
        walk_dir(root, true, w);
        return std::to_string(w.size()) + "\n" + describe(root, list_files_sorted(root));
      });
      // Unlocked again, or a user other than root could not remove the tree.
      for (const Node& node : row.tree) {
        if (node.kind == Node::Locked) ::chmod((root / node.path).c_str(), 0755);
      }
      ASSERT_TRUE(seen.has_value()) << "could not look as an unprivileged user";
      EXPECT_EQ(*seen, std::to_string(row.walked_count) + "\n" + row.listed);
      // Skips the count and order checks below, which need the entries in this process.
      continue;
    }
    walk_dir(root, true, walked);
    listed = list_files_sorted(root);
    EXPECT_EQ(walked.size(), row.walked_count);
    EXPECT_EQ(listed.size(), row.listed_count);
    // The capped row leaves `listed` empty because which files the walk reaches depends on the
    // directory's order.
    if (!row.listed.empty()) {
      EXPECT_EQ(describe(root, listed), row.listed);
    }

    // Whatever the directory's order: the listing is the walk's entries, sorted.
    std::vector<PickerEntry> expected = walked;
    // A stable sort by ASCII lower case of the walk order. `std::tolower` in the default locale
    // changes only A to Z, which would disagree with the non-ASCII row; that row never reaches the
    // comparison, because it is not truncated.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      std::string x = a.name, y = b.name;
      for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : y) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return x < y;
    });
    // Only the capped row gets here: 200 walked, 60 listed. It checks that the listing equals the
    // 200 walked entries sorted and then cut to the first 60. It also rules out sorting first and
    // walking afterwards, or cutting before sorting.
    if (row.walked_count > row.listed_count) {
      expected.resize(row.listed_count);
      EXPECT_EQ(describe(root, listed), describe(root, expected));
    }
  }
}

// A link to a directory is an entry like any other link: the directory is not walked through it.
TEST(AttachmentListing, LinkToADirectoryIsNotWalked) {
  vesk_ui::testing::TempDir temp;
  fs::create_directory(temp.path() / "real");
  write_file(temp.path() / "real" / "x.txt", "x");
  fs::create_directory_symlink("real", temp.path() / "dirlink");
  std::vector<std::string> names;
  for (const PickerEntry& entry : list_files_sorted(temp.path())) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"dirlink", "x.txt"}));
}

// Names that differ only in case keep the order in which the directory gave them: enough of them
// that a sort which is not stable would show it.
TEST(AttachmentListing, EqualLowerCaseNamesKeepTheWalkOrder) {
  vesk_ui::testing::TempDir temp;
  write_file(temp.path() / "other.txt", "x");
  // Bit n of `casing` upper-cases letter n, so the 40 values give 40 distinct names. For example,
  // casing 5 (binary 101) gives "AbCdef.txt".
  for (int casing = 0; casing < 40; ++casing) {
    std::string name = "abcdef.txt";
    for (int letter = 0; letter < 6; ++letter) {
      if ((casing >> letter) & 1) name[letter] = static_cast<char>(name[letter] - 'a' + 'A');
    }
    write_file(temp.path() / name, "x");
  }
  std::vector<PickerEntry> walked;
  // The walk order of this directory is the reference: the sort must not reorder names that are
  // equal in lower case.
  walk_dir(temp.path(), true, walked);
  std::vector<std::string> walk_order;
  for (const PickerEntry& entry : walked) {
    if (entry.name != "other.txt") walk_order.push_back(entry.name);
  }
  const std::vector<PickerEntry> listed = list_files_sorted(temp.path());
  ASSERT_EQ(listed.size(), 41u);
  // "other.txt" sorts after "abcdef.txt", so it is last, and the 40 names before it keep the
  // walk's order.
  EXPECT_EQ(listed.back().name, "other.txt");
  std::vector<std::string> listed_order;
  for (std::size_t i = 0; i + 1 < listed.size(); ++i) listed_order.push_back(listed[i].name);
  EXPECT_EQ(listed_order, walk_order);
}

// Both limits are checked by their constants, with far more files than either cap.
TEST(AttachmentListing, TenThousandFilesStopTheWalkAt200) {
  vesk_ui::testing::TempDir temp;
  for (int i = 0; i < 10'000; ++i) {
    write_file(temp.path() / ("file-" + std::to_string(i) + ".bin"), "");
  }
  std::vector<PickerEntry> walked;
  walk_dir(temp.path(), true, walked);
  EXPECT_EQ(walked.size(), kMaxWalkedEntries);
  EXPECT_EQ(list_files_sorted(temp.path()).size(), kMaxListedEntries);
}

TEST(AttachmentListing, WorkspaceThatIsMissingOrNoDirectory) {
  vesk_ui::testing::TempDir temp;
  // A path that does not exist is reported as an error string, not as an empty listing.
  const WorkspaceListing missing = list_workspace(temp.path() / "absent");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "workspace is unavailable");

  // Its metadata can be read, so it is a workspace with nothing to list.
  write_file(temp.path() / "plain", "x");
  const WorkspaceListing plain = list_workspace(temp.path() / "plain");
  ASSERT_TRUE(std::holds_alternative<std::vector<PickerEntry>>(plain));
  EXPECT_TRUE(std::get<std::vector<PickerEntry>>(plain).empty());
}

// The variable is saved and put back at the end, and the `EXPECT`s do not return early, so later
// tests see the same environment.
TEST(AttachmentDir, VariableWhenSetElseVarWorkspace) {
  const char* saved = std::getenv(kAttachDirVariable);
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  ::unsetenv(kAttachDirVariable);
  EXPECT_EQ(attachment_dir(), fs::path("/var/workspace"));
  ::setenv(kAttachDirVariable, "/srv/shared files", 1);
  EXPECT_EQ(attachment_dir(), fs::path("/srv/shared files"));
  ::setenv(kAttachDirVariable, "", 1);
  // A variable that is set but empty is taken as given and yields an empty path, not the
  // "/var/workspace" default.
  EXPECT_EQ(attachment_dir(), fs::path(""));
  if (before) {
    ::setenv(kAttachDirVariable, before->c_str(), 1);
  } else {
    ::unsetenv(kAttachDirVariable);
  }
}

TEST(AttachmentKinds, ByTheExtensionIgnoringAsciiCase) {
  struct Row {
    const char* name;
    bool image;
    bool video;
  };
  // Only the text after the last dot counts, compared without regard to ASCII case.
  // "movie.mp4.txt" is neither kind, the trailing dot in "archive.png." leaves no extension,
  // ".png" still counts as an image, and "mp4" without a dot is not a video.
  for (const Row& row : std::vector<Row>{{"b.PNG", true, false},
                                         {"photo.JpEg", true, false},
                                         {"x.webp", true, false},
                                         {"x.gif", true, false},
                                         {"x.bmp", true, false},
                                         {"a.mov", false, true},
                                         {"clip.MKV", false, true},
                                         {"x.m4v", false, true},
                                         {"x.ogv", false, true},
                                         {"x.avi", false, true},
                                         {"x.webm", false, true},
                                         {"README", false, false},
                                         {"movie.mp4.txt", false, false},
                                         {"archive.png.", false, false},
                                         {".png", true, false},
                                         {"mp4", false, false}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_image_name(row.name), row.image);
    EXPECT_EQ(is_video_name(row.name), row.video);
  }
}

}  // namespace
}  // namespace chat::media
