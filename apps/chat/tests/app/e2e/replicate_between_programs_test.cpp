// Two copies of the program, each with its own data directory and display, joined by an
// invitation: a message typed into one window and sent with Enter shows up in the other
// copy's document file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "crdt/document.hpp"
#include "doc/message_readers.hpp"
#include "doc/people.hpp"
#include "doc/readers.hpp"
#include "vesk_ui/persist.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::TempDir;
using vesk_ui::testing::wait_until;
using vesk_ui::testing::XClient;
using vesk_ui::testing::XvfbServer;

// The texts of every message in the document file, read as it is now; the running program
// holds its lock, so the file is read as a store reads it rather than opened as one.
std::vector<std::string> message_texts(const std::filesystem::path& data) {
  std::ifstream in(data / "workspace.automerge", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::unique_ptr<crdt::Document> doc = vesk_ui::persist::read_document_bytes(bytes);
  std::vector<std::string> out;
  for (const doc::Channel& channel : doc::list_channels(*doc)) {
    for (const doc::ChatMessage& m : doc::load_messages(*doc, channel.id)) out.push_back(m.text);
  }
  return out;
}

// Whether some conversation's composer draft in the document file is `text`.
bool drafted(const std::filesystem::path& data, const std::string& text) {
  std::ifstream in(data / "workspace.automerge", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::unique_ptr<crdt::Document> doc = vesk_ui::persist::read_document_bytes(bytes);
  for (const doc::Channel& channel : doc::list_channels(*doc)) {
    if (doc::draft_text(*doc, channel.id) == text) return true;
  }
  return false;
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// One copy: its directory, its own display and the program on it.
struct Copy {
  explicit Copy(ProgramRun::Options options) : display("1280x800x24") {
    if (!display.ok()) return;
    options.env.push_back("XDG_DATA_HOME=" + (data.path() / "xdg").string());
    run.emplace(display.display(), data.path(), std::move(options));
  }

  std::optional<Window> window() { return testing::find_program_window(display.display(), 40s); }

  TempDir data;
  XvfbServer display;
  std::optional<ProgramRun> run;
};

TEST(ReplicateBetweenPrograms, AMessageSentInOneWindowReachesTheOtherCopysDocument) {
  if (!vesk_ui::testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Copy inviter(ProgramRun::Options{{"--invite"}, {}, true});
  if (!inviter.display.ok()) GTEST_SKIP() << "no virtual display: " << inviter.display.problem();
  ASSERT_TRUE(inviter.run->started());
  const std::string line = inviter.run->first_line(30s);
  ASSERT_EQ(line.rfind("vesk-invite:", 0), 0u) << "printed: " << line;
  ASSERT_TRUE(inviter.window().has_value()) << "the inviter's window did not appear";

  Copy joiner(ProgramRun::Options{{"--join", line}, {}, false});
  ASSERT_TRUE(joiner.display.ok()) << joiner.display.problem();
  ASSERT_TRUE(joiner.run->started());
  const std::optional<Window> window = joiner.window();
  ASSERT_TRUE(window.has_value()) << "the joiner's window did not appear";
  XClient x(joiner.display.display());
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(wait_until([&] { return x.pixel(*window, 640, 760).value_or(0) != 0; }, 30s))
      << "the joiner's window painted no frame";

  const std::string text = "typed at the joiner, read at the inviter";
  auto xdotool = [&](std::vector<std::string> args) {
    return testing::xdotool(joiner.display.display(), std::move(args));
  };
  const std::string id = std::to_string(*window);
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "640", "750", "click", "1"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", text}));
  // Enter once all of the text is in the composer's draft, which the document keeps.
  ASSERT_TRUE(wait_until([&] { return drafted(joiner.data.path(), text); }, 30s))
      << "the typed text did not reach the composer";
  ASSERT_TRUE(xdotool({"key", "Return"}));

  EXPECT_TRUE(wait_until([&] { return holds(message_texts(joiner.data.path()), text); }, 30s))
      << "the joiner did not store its own message";
  EXPECT_TRUE(wait_until([&] { return holds(message_texts(inviter.data.path()), text); }, 30s))
      << "the message did not reach the inviter's document file";

  for (Copy* copy : {&joiner, &inviter}) {
    XClient closer(copy->display.display());
    std::optional<Window> w = copy->window();
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(closer.request_close(*w));
    EXPECT_TRUE(copy->run->wait_for_clean_exit(30s)) << "a copy did not close cleanly";
  }
}

}  // namespace
}  // namespace chat::app
