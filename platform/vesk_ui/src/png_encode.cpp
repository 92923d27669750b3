/*
 * Encodes pixels into PNG through libpng. It writes either Cairo-style premultiplied ARGB32 to a
 * file or straight RGBA rows into a byte vector. Both paths go through encode, which pulls rows
 * from a RowSource callback and passes them to libpng. libpng's custom write function routes the
 * bytes to a Sink. libpng errors arrive by longjmp back into encode, which then returns false.
 */
#include "vesk_ui/png_encode.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace vesk_ui {
namespace {

// Lets a unique_ptr close the file on every early return.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's write state; destroyed with its info record.
class PngWriter {
 public:
  // The info record is created only when the write struct exists; ok() checks both.
  PngWriter() : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)) {
    if (png_) info_ = png_create_info_struct(png_);
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() {
    // Frees the write struct and, when present, its info record.
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }
  bool ok() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Where the encoded bytes go.
struct Sink {
  std::FILE* file = nullptr;
  std::vector<std::uint8_t>* bytes = nullptr;
};

void write_to_sink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (sink->bytes) {
    sink->bytes->insert(sink->bytes->end(), data, data + length);
  } else if (std::fwrite(data, 1, length, sink->file) != length) {
    // png_error jumps to encode's setjmp and does not return here.
    png_error(png, "write failed");
  }
}

// Nothing is buffered in the sink, so flushing has nothing to do.
void flush_sink(png_structp) {}

// Fills one output row (RGB or RGBA bytes) for row y.
using RowSource = std::function<void(int y, unsigned char* out)>;

bool encode(Sink& sink, int width, int height, bool alpha, const RowSource& source) {
  PngWriter writer;
  if (!writer.ok()) return false;
  // One reused row buffer: a width of 100 needs 300 bytes as RGB or 400 as RGBA.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * (alpha ? 4 : 3));
  // libpng reports errors by jumping back here; what is alive here is destroyed normally.
  if (setjmp(png_jmpbuf(writer.png()))) return false;
  png_set_write_fn(writer.png(), &sink, write_to_sink, flush_sink);
  png_set_IHDR(writer.png(), writer.info(), static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // zlib level 3, with libpng restricted to the Sub and Up row filters.
  png_set_compression_level(writer.png(), 3);
  png_set_filter(writer.png(), PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  png_write_info(writer.png(), writer.info());
  for (int y = 0; y < height; ++y) {
    source(y, row.data());
    png_write_row(writer.png(), row.data());
  }
  png_write_end(writer.png(), nullptr);
  return true;
}

// Reads one pixel as a native-endian 32-bit word, as Cairo stores ARGB32, with alpha in the top
// byte. memcpy avoids an alignment assumption.
std::uint32_t word_at(const unsigned char* row, int x) {
  std::uint32_t px;
  std::memcpy(&px, row + 4 * static_cast<std::size_t>(x), sizeof px);
  return px;
}

// The alpha channel is dropped only when every pixel has alpha 255.
bool all_opaque(const unsigned char* data, int width, int height, int stride) {
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x)
      if ((word_at(row, x) >> 24) != 0xff) return false;
  }
  return true;
}

// One premultiplied ARGB32 row as RGB or straight RGBA bytes.
void unpremultiply_row(const unsigned char* row, int width, bool alpha, unsigned char* out) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t px = word_at(row, x);
    const unsigned a = px >> 24;
    unsigned r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
    // Without alpha every pixel is opaque, so no division is needed. Alpha 0 keeps the
    // premultiplied zeros.
    if (alpha && a != 0xff && a != 0) {
      // Rounds to nearest: r 64 at a 128 gives (16320 + 64) / 128 = 128.
      r = (r * 255 + a / 2) / a;
      g = (g * 255 + a / 2) / a;
      b = (b * 255 + a / 2) / a;
    }
    *out++ = static_cast<unsigned char>(r);
    *out++ = static_cast<unsigned char>(g);
    *out++ = static_cast<unsigned char>(b);
    if (alpha) *out++ = static_cast<unsigned char>(a);
  }
}

}  // namespace

bool write_argb32_png(const std::string& path, const unsigned char* data, int width, int height,
                      int stride) {
  // Non-positive sizes fail before the file is opened, so no empty file is created.
  if (width <= 0 || height <= 0) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  Sink sink{.file = file.get()};
  const bool alpha = !all_opaque(data, width, height, stride);
  const bool encoded = encode(sink, width, height, alpha, [&](int y, unsigned char* out) {
    unpremultiply_row(data + static_cast<std::size_t>(y) * stride, width, alpha, out);
  });
  if (!encoded) return false;
  // Released so the close happens once, here, and its result counts. On the earlier failures
  // FileCloser closes the file.
  std::FILE* f = file.release();
  return std::fflush(f) == 0 && !std::ferror(f) && std::fclose(f) == 0;
}

std::optional<std::vector<std::uint8_t>> encode_rgba_png(std::span<const std::uint8_t> rgba,
                                                         int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  // Rows are tightly packed at width*4 bytes; a shorter buffer fails and extra bytes are ignored.
  if (rgba.size() < row_bytes * static_cast<std::size_t>(height)) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  Sink sink{.bytes = &bytes};
  // Rows are copied as given, always with alpha.
  const bool encoded = encode(sink, width, height, true, [&](int y, unsigned char* out) {
    std::memcpy(out, rgba.data() + row_bytes * static_cast<std::size_t>(y), row_bytes);
  });
  if (!encoded) return std::nullopt;
  return bytes;
}

}  // namespace vesk_ui
