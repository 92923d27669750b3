#pragma once
// The system clipboard of the window. Valid while SDL's video subsystem runs (the window's
// lifetime); the launcher hands it to widgets with every event.
//
// On an X11 display it goes through an X11Clipboard of its own, which carries texts of any
// size both ways (SDL's own X11 clipboard gives nothing for a text that arrives in pieces,
// which other programs do beyond a few kilobytes); elsewhere through SDL.

#include <memory>

#include "vesk_ui/clipboard.hpp"
#include "vesk_ui/x11_clipboard.hpp"

namespace vesk_ui::sdl {

class SdlClipboard final : public Clipboard {
 public:
  SdlClipboard();
  ~SdlClipboard() override;

  // None when the clipboard holds no text. On X11 a paste waits for the owning program, two
  // seconds at most for each piece.
  std::optional<std::string> get_text() override;
  // Text after an embedded NUL does not travel.
  void set_text(std::string_view text) override;

 private:
  // The X11 clipboard, opened on first use when SDL drives an X11 display.
  X11Clipboard* x11();

  std::unique_ptr<X11Clipboard> x11_;
  bool looked_for_x11_ = false;
};

}  // namespace vesk_ui::sdl
