#pragma once
// What every SDL window of the toolkit paints through: its handles, and a streaming texture the
// size of its drawable, painted through a Scene over the texture's locked memory.

#include <SDL.h>

#include <memory>
#include <string>

#include "vesk_ui/scene.hpp"

namespace vesk_ui::sdl {

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// "what: SDL's reason".
std::string sdl_error(const std::string& what);

// An accelerated renderer, else a software one; none when SDL has neither for the window.
RendererPtr create_renderer(SDL_Window* window, bool vsync);

class Canvas {
 public:
  Canvas(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {}

  // Physical pixels per window unit, from the drawable size against the window size.
  double scale_factor() const;

  // Runs `paint` on a scene of the drawable's size and shows the result. False when the
  // window has no pixels (minimised) or SDL refused.
  template <typename Paint>
  bool present(Paint&& paint) {
    int dw = 0, dh = 0;
    void* pixels = nullptr;
    int pitch = 0;
    if (!lock(dw, dh, pixels, pitch)) return false;
    {
      Scene scene(static_cast<unsigned char*>(pixels), dw, dh, pitch);
      paint(scene);
      scene.flush();
    }
    show();
    return true;
  }

 private:
  bool lock(int& width, int& height, void*& pixels, int& pitch);
  void show();
  // Said once: a failing texture fails every frame.
  void report(const std::string& text);

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  TexturePtr texture_;
  int width_ = 0;
  int height_ = 0;
  bool reported_ = false;
};

}  // namespace vesk_ui::sdl
