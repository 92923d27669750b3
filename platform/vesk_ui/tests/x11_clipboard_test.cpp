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
#include "vesk_ui/sdl_clipboard.hpp"
#include "xvfb_support.hpp"

namespace vesk_ui {
namespace {

using testing::ScopedEnv;
using testing::XvfbServer;
using namespace std::chrono_literals;

// Another program on the display: it owns CLIPBOARD and gives its text, whatever its size, in
// pieces of `piece` bytes (the INCR protocol), one each time the requestor has taken the last.
class PiecewiseSelectionOwner {
 public:
  PiecewiseSelectionOwner(const std::string& display, std::string text, std::size_t piece)
      : text_(std::move(text)), piece_(piece), thread_([this, display] { run(display); }) {}
  ~PiecewiseSelectionOwner() {
    stop_ = true;
    thread_.join();
  }

  bool wait_until_owner() const {
    return testing::wait_until([&] { return owning_.load(); }, 10s);
  }
  int handed_over() const { return handed_over_.load(); }

 private:
  struct Transfer {
    Window requestor;
    Atom property;
    std::size_t sent = 0;
  };

  void run(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, window, CurrentTime);
    owning_ = XGetSelectionOwner(d, clipboard) == window;
    std::vector<Transfer> transfers;
    while (!stop_) {
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      if (XPending(d) == 0) ::poll(&fd, 1, 20);
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == SelectionRequest) {
          const XSelectionRequestEvent& r = event.xselectionrequest;
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = r.requestor;
          reply.xselection.selection = r.selection;
          reply.xselection.target = r.target;
          reply.xselection.time = r.time;
          reply.xselection.property = None;
          if (r.target == utf8) {
            XSelectInput(d, r.requestor, PropertyChangeMask);
            const long size = static_cast<long>(text_.size());
            XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers.push_back({r.requestor, r.property});
            reply.xselection.property = r.property;
          }
          XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
          for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom)
              continue;
            const std::size_t n = std::min(piece_, text_.size() - it->sent);
            XChangeProperty(d, it->requestor, it->property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data() + it->sent),
                            static_cast<int>(n));
            it->sent += n;
            if (n == 0) {
              ++handed_over_;
              transfers.erase(it);
            }
            break;
          }
        }
      }
      XFlush(d);
    }
    XDestroyWindow(d, window);
    XCloseDisplay(d);
  }

  std::string text_;
  std::size_t piece_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> owning_{false};
  std::atomic<int> handed_over_{0};
  std::thread thread_;
};

// Text whose every position is telling: a lost or repeated piece shows.
std::string text_of(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; text.size() < size; ++i)
    text += std::to_string(i) + (i % 13 ? " " : "\n");
  text.resize(size);
  return text;
}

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
