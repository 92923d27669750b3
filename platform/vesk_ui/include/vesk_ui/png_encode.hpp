#pragma once
// PNG encoding at a fast compression level. Cairo's own writer compresses at zlib's default
// level, which takes longer than drawing a whole window; pictures of a window have large flat
// areas that a fast level packs nearly as small.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesk_ui {

// Pixels as cairo's ARGB32 format holds them: premultiplied, one native-endian 32-bit word each,
// rows `stride` bytes apart. An image whose every pixel is opaque is written without alpha.
bool write_argb32_png(const std::string& path, const unsigned char* data, int width, int height,
                      int stride);

// Straight (not premultiplied) RGBA bytes, rows packed; none when the bytes are fewer than the
// size asks for or the size is empty.
std::optional<std::vector<std::uint8_t>> encode_rgba_png(std::span<const std::uint8_t> rgba,
                                                         int width, int height);

}  // namespace vesk_ui
