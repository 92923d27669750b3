/*
 * Reads and writes clipboard text. When SDL runs on the x11 video driver it goes through an
 * X11Clipboard, and otherwise through SDL's own clipboard. The driver is checked once, on first
 * use.
 */
#include "vesk_ui/sdl_clipboard.hpp"

#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>

namespace vesk_ui::sdl {

SdlClipboard::SdlClipboard() = default;
SdlClipboard::~SdlClipboard() = default;

X11Clipboard* SdlClipboard::x11() {
  if (!looked_for_x11_) {
    looked_for_x11_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    // If open gives nothing, x11_ stays empty and SDL's clipboard is used from then on.
    if (driver && std::strcmp(driver, "x11") == 0) x11_ = X11Clipboard::open();
  }
  return x11_.get();
}

std::optional<std::string> SdlClipboard::get_text() {
  if (X11Clipboard* clipboard = x11()) return clipboard->get_text();
  if (!SDL_HasClipboardText()) return std::nullopt;
  std::unique_ptr<char, decltype(&SDL_free)> text(SDL_GetClipboardText(), &SDL_free);
  // An empty clipboard reads as no text at all.
  if (!text || text.get()[0] == '\0') return std::nullopt;
  return std::string(text.get());
}

void SdlClipboard::set_text(std::string_view text) {
  // Other programs take the text as a C string: what follows an embedded NUL is cut off.
  std::string copy(text.substr(0, text.find('\0')));
  if (X11Clipboard* clipboard = x11()) return clipboard->set_text(std::move(copy));
  SDL_SetClipboardText(copy.c_str());
}

}  // namespace vesk_ui::sdl
