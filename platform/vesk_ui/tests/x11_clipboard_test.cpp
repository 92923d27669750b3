// The clipboard on a real X server (Xvfb): large texts from another program, which hands them
// over in pieces as programs do beyond a few kilobytes, and texts copied here.
#include "vesk_ui/x11_clipboard.hpp"

// Before the X headers, whose None is a macro.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <thread>

#include "scoped_env.hpp"
#include "selection_owner.hpp"
#include "vesk_ui/sdl_clipboard.hpp"
#include "xvfb_support.hpp"

namespace vesk_ui {
namespace {

using testing::PiecewiseSelectionOwner;
using testing::ScopedEnv;
using testing::text_of;
using testing::XvfbServer;
using namespace std::chrono_literals;

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XvfbServer>();
    if (!server_->ok()) GTEST_SKIP() << server_->problem();
  }
  const std::string& display() const { return server_->display(); }

 private:
  std::unique_ptr<XvfbServer> server_;
};

TEST_F(X11ClipboardTest, PastesTextsThatArriveInPiecesWhole) {
  struct Case {
    std::size_t size;
    std::size_t piece;
  };
  // Sizes from where pasting used to stop working to a mebibyte.
  const Case cases[] = {{4000, 1000}, {65537, 4096}, {1u << 20, 4096}, {1u << 20, 256u << 10}};
  auto clipboard = X11Clipboard::open(display());
  ASSERT_TRUE(clipboard);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes in pieces of " + std::to_string(c.piece));
    const std::string text = text_of(c.size);
    PiecewiseSelectionOwner owner(display(), text, c.piece);
    ASSERT_TRUE(owner.wait_until_owner());
    const std::optional<std::string> pasted = clipboard->get_text();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->size(), text.size());
    EXPECT_TRUE(*pasted == text);
    EXPECT_EQ(owner.handed_over(), 1);
  }
}

TEST_F(X11ClipboardTest, WhatIsCopiedHereOthersPasteWhole) {
  auto here = X11Clipboard::open(display());
  auto there = X11Clipboard::open(display());
  ASSERT_TRUE(here && there);
  EXPECT_FALSE(here->get_text()) << "nobody owns the clipboard yet";

  const std::string large = text_of(1u << 20);
  here->set_text(large);
  // Taking the clipboard does not wait for the server: a paste right after may come first.
  std::optional<std::string> pasted_there;
  ASSERT_TRUE(testing::wait_until([&] { return (pasted_there = there->get_text()).has_value(); },
                                  10s));
  EXPECT_TRUE(*pasted_there == large) << pasted_there->size() << " bytes";
  // Its own copy is answered without a trip through the server.
  EXPECT_TRUE(here->get_text() == large);

  // Another copy takes the clipboard over.
  there->set_text("ünïcode, short");
  ASSERT_TRUE(testing::wait_until([&] { return here->get_text() == "ünïcode, short"; }, 5s));
  here.reset();  // an owner that goes away leaves no text behind
  there->set_text("kept");
  EXPECT_EQ(there->get_text(), "kept");
}

TEST_F(X11ClipboardTest, TheWindowsClipboardPastesAMebibyteFromAnotherProgram) {
  ScopedEnv display_env("DISPLAY", display());
  ScopedEnv driver_env("SDL_VIDEODRIVER", "x11");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    const std::string text = text_of(1u << 20);
    PiecewiseSelectionOwner owner(display(), text, 64u << 10);
    ASSERT_TRUE(owner.wait_until_owner());
    sdl::SdlClipboard clipboard;
    const std::optional<std::string> pasted = clipboard.get_text();
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(*pasted == text) << pasted->size() << " bytes";
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace vesk_ui
