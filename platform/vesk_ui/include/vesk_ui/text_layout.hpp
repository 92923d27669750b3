#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_ui/geometry.hpp"

namespace vesk_ui {

struct GObjectDeleter {
  void operator()(void* object) const;
};
using PangoLayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

struct LineMetrics {
  std::size_t start_index = 0;  // byte offset of the line's first character
  std::size_t length = 0;       // bytes, the line break included
  double top = 0;               // relative to the layout's top-left
  double height = 0;
  double baseline = 0;  // relative to the layout's top-left
  double width = 0;
  double left = 0;  // where the line starts, relative to the layout's left
};

namespace detail {
struct ShapedRun;
}

// Text shaped once and kept: its size, its lines, and the mapping between byte offsets and
// positions that an editor needs. Measured and drawn from the same shaping, so a measured row
// always matches what is painted.
//
// A long plain text is shaped as runs of a few whole lines each, and a new version of it
// reshapes only the lines around what changed (relayout): an edit in a long draft costs about
// what it costs in a short one. Drawing paints only the lines inside the clip.
class TextLayout {
 public:
  // All of `text` in one shaping, as `layout` holds it.
  explicit TextLayout(PangoLayoutPtr layout, std::string text);
  ~TextLayout();

  // Texts from this long on are shaped in runs of lines.
  static constexpr std::size_t kShapedInRunsFrom = 1024;

  // `text` laid out as `settings` lays text out (font, wrap width; its own text is ignored),
  // taking over from `previous` every line that the change cannot have moved: the lines before
  // the edit, and those after it once the lines meet the old ones again. `previous` may be
  // null, or laid out otherwise (then nothing is taken over).
  static std::shared_ptr<const TextLayout> relayout(const TextLayout* previous,
                                                    PangoLayout* settings, std::string text);
  // A layout without text laid out as this one was (font, wrap width), for relayout.
  PangoLayoutPtr copy_settings() const;
  // The wrap width in Pango units, -1 for none.
  int wrap_width_units() const;

  const std::string& text() const { return text_; }
  double width() const { return width_; }
  double height() const { return height_; }
  // Height of the first line (the height of one line of this text).
  double line_height() const;
  int line_count() const { return static_cast<int>(lines_.size()); }
  const std::vector<LineMetrics>& lines() const { return lines_; }

  // Caret rectangle (zero width) at a byte offset; offsets past the end clamp to the end.
  Rect cursor_rect(std::size_t byte_index) const;
  // Byte offset of the caret position nearest to a point (relative to the top-left).
  std::size_t index_at(double x, double y) const;
  // Line holding a byte offset.
  int line_of(std::size_t byte_index) const;
  // Neighbouring caret stops (whole characters, grapheme clusters kept together).
  std::size_t next_cursor(std::size_t byte_index) const;
  std::size_t prev_cursor(std::size_t byte_index) const;

  // Characters no installed font could draw (shown as boxes).
  int unknown_glyphs() const;

  // Paints the text with its top-left corner at the origin of `cr`'s user space, in the
  // source colour set on `cr` (runs with colours of their own keep them). Only the lines that
  // meet the clip are drawn.
  void paint(cairo_t* cr) const;

  std::size_t approx_bytes() const { return text_.size() + 256 + 64 * lines_.size(); }

  // How many of its lines this layout shaped itself (the rest came from the layout it was
  // relaid out from).
  int lines_shaped_here() const { return lines_shaped_here_; }

  // A stretch of lines drawn from one shaping.
  struct Piece {
    std::shared_ptr<const detail::ShapedRun> run;
    int first_line = 0;  // lines of the run this piece takes, [first_line, end_line)
    int end_line = 0;
    std::ptrdiff_t offset = 0;  // byte offset in this text of the run's byte 0
    double dy = 0;              // y in this layout of the run's y 0
    int line_index = 0;         // the index in this layout of its first line
  };

 private:
  TextLayout() = default;
  // Appends the piece's lines and the piece.
  void add_piece(Piece piece);
  // Appends the lines [from, to) of `other`, moved by `offset` bytes and `dy` pixels.
  void take_lines(const TextLayout& other, int from, int to, std::ptrdiff_t offset, double dy);
  // Lines' lengths reach the next line's start; width and height from the lines.
  void finish_lines();
  const Piece& piece_of_line(int line) const { return pieces_[line_piece_[line]]; }
  // The line of the piece's run that is line `line` of this layout.
  static int run_line(const Piece& piece, int line) {
    return piece.first_line + (line - piece.line_index);
  }
  // Where the lines of the piece holding `line` end, in bytes of this text.
  std::size_t piece_end(int line) const;
  // Index in Pango's character attributes of the run of `line` for byte `at` of this text,
  // which lies on that line or at its end.
  long run_char_index(int line, std::size_t at) const;

  std::string text_;
  double width_ = 0;
  double height_ = 0;
  std::vector<LineMetrics> lines_;
  std::vector<Piece> pieces_;
  std::vector<std::uint32_t> line_piece_;  // for each line, its piece
  int lines_shaped_here_ = 0;
};

// Rich text is shaped the same way, its runs carried as attributes.
using RichTextLayout = TextLayout;

}  // namespace vesk_ui
