// A mebibyte pasted from another program into the program's composer: the draft takes what a
// message may hold after what was typed before, keeps that, and the window goes on taking keys.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crdt/document.hpp"
#include "doc/admission.hpp"
#include "doc/people.hpp"
#include "doc/readers.hpp"
#include "program_run.hpp"
#include "program_window_test.hpp"
#include "selection_owner.hpp"
#include "vesk_ui/persist.hpp"
#include "xvfb_support.hpp"

namespace chat::app {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using vesk_ui::testing::PiecewiseSelectionOwner;
using vesk_ui::testing::wait_until;

// The composer draft that starts with `start` in the document file as it is now (the running
// program holds the file, so it is read as a store reads it); empty when there is none.
std::string draft_starting(const std::filesystem::path& data, const std::string& start) {
  std::ifstream in(data / "workspace.automerge", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const std::unique_ptr<crdt::Document> doc = vesk_ui::persist::read_document_bytes(bytes);
  for (const doc::Channel& channel : doc::list_channels(*doc)) {
    std::string draft = doc::draft_text(*doc, channel.id);
    if (draft.rfind(start, 0) == 0) return draft;
  }
  return {};
}

using LongPaste = testing::ProgramWindowTest;

TEST_F(LongPaste, AMebibyteStopsAtWhatAMessageHoldsAndKeepsTheDraft) {
  constexpr std::size_t kBound = doc::kMaxMessageTextBytes;
  const std::string typed = "kept ";
  const std::string pasted = vesk_ui::testing::text_of(1u << 20);
  ProgramRun run(display(), data_.path());
  ASSERT_TRUE(run.started());
  const std::optional<Window> window = painted_window();
  ASSERT_TRUE(window) << "the window did not appear or painted no frame";
  const std::string id = std::to_string(*window);
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "640", "750", "click", "1"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", typed}));
  ASSERT_TRUE(wait_until([&] { return draft_starting(data_.path(), typed) == typed; }, 30s))
      << "the typed text did not reach the draft";

  PiecewiseSelectionOwner owner(display(), pasted, 64u << 10);
  ASSERT_TRUE(owner.wait_until_owner());
  ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
  ASSERT_TRUE(wait_until([&] { return owner.handed_over() >= 1; }, 30s))
      << "the window did not take the clipboard's text";
  std::string draft;
  ASSERT_TRUE(wait_until(
      [&] { return (draft = draft_starting(data_.path(), typed)).size() == kBound; }, 30s))
      << "the draft holds " << draft.size() << " bytes";
  EXPECT_TRUE(draft == typed + pasted.substr(0, kBound - typed.size()))
      << "the draft is not what was typed and the start of what was pasted";

  // The window goes on: a key past the bound changes nothing, Backspace takes one away.
  ASSERT_TRUE(xdotool({"type", "x"}));
  ASSERT_TRUE(xdotool({"key", "BackSpace"}));
  ASSERT_TRUE(wait_until(
      [&] { return (draft = draft_starting(data_.path(), typed)).size() == kBound - 1; }, 30s))
      << "the draft holds " << draft.size() << " bytes";
  EXPECT_TRUE(draft == typed + pasted.substr(0, kBound - typed.size() - 1));

  vesk_ui::testing::XClient x(display());
  ASSERT_TRUE(x.request_close(*window));
  EXPECT_TRUE(run.wait_for_clean_exit(30s)) << "the program did not close cleanly";
}

}  // namespace
}  // namespace chat::app
