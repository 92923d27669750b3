/*
 * Draws the window through one streaming ARGB8888 texture that matches the renderer's output size.
 * lock hands out the texture's pixels, and show unlocks it, copies it over the whole renderer and
 * presents it, so show belongs after each successful lock.
 */
#include "vesk_ui/sdl_canvas.hpp"

#include <cstdio>

namespace vesk_ui::sdl {

std::string sdl_error(const std::string& what) {
  return what + ": " + SDL_GetError();
}

RendererPtr create_renderer(SDL_Window* window, bool vsync) {
  Uint32 accelerated = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  RendererPtr renderer(SDL_CreateRenderer(window, -1, accelerated));
  // When no accelerated renderer can be made, it falls back to a software renderer, which is asked
  // for no vsync.
  if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
  return renderer;
}

double Canvas::scale_factor() const {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(renderer_, &dw, &dh);
  // Example: a window 800 points wide with 1600 pixels of output gives 2.0. An unknown size gives
  // 1.0.
  if (ww <= 0 || dw <= 0) return 1.0;
  return static_cast<double>(dw) / ww;
}

bool Canvas::lock(int& dw, int& dh, void*& pixels, int& pitch) {
  SDL_GetRendererOutputSize(renderer_, &dw, &dh);
  if (dw <= 0 || dh <= 0) return false;
  // The texture is made again only when there is none or the output size changed since the last
  // one.
  if (!texture_ || dw != width_ || dh != height_) {
    texture_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, dw, dh));
    if (!texture_) {
      report(sdl_error("cannot create the window's texture"));
      return false;
    }
    width_ = dw;
    height_ = dh;
  }
  if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
    report(sdl_error("cannot lock the window's texture"));
    return false;
  }
  return true;
}

void Canvas::show() {
  SDL_UnlockTexture(texture_.get());
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void Canvas::report(const std::string& text) {
  // Only the canvas's first error is printed.
  if (reported_) return;
  reported_ = true;
  std::fprintf(stderr, "window: %s\n", text.c_str());
}

}  // namespace vesk_ui::sdl
