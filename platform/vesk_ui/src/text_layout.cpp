/*
 * Builds a TextLayout out of Pango shapings whose lines can come from several shaped runs, so that
 * a long text can reuse lines shaped earlier. Each ShapedRun holds per-line metrics relative to
 * its own first byte and top. TextLayout chains pieces (a range of one run's lines plus a byte
 * offset and a vertical shift) into one flat lines_ array, with line_piece_ mapping each line back
 * to its piece. Queries such as caret rectangles, hit tests and cursor steps find the line by
 * byte, then ask that piece's Pango layout, converting bytes by piece.offset and heights by
 * piece.dy. After lines are taken from several pieces, finish_lines recomputes line lengths, width
 * and height.
 */
#include "vesk_ui/text_layout.hpp"

#include <glib-object.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "text_shaped_run.hpp"

namespace vesk_ui {

// Null is accepted and ignored, so an empty smart pointer can be destroyed.
void GObjectDeleter::operator()(void* object) const {
  if (object) g_object_unref(object);
}

namespace {

// Pango measures in PANGO_SCALE units per device unit; at the usual scale of 1024, 10240 units
// give 10.0.
double from_pango(int units) {
  return static_cast<double>(units) / PANGO_SCALE;
}

// Glyphs with PANGO_GLYPH_UNKNOWN_FLAG set are ones no font could supply; every run of the line is
// counted.
int count_unknown(const PangoLayoutLine* line) {
  int count = 0;
  for (const GSList* r = line->runs; r != nullptr; r = r->next) {
    const auto* item = static_cast<const PangoGlyphItem*>(r->data);
    for (int i = 0; i < item->glyphs->num_glyphs; ++i) {
      if (item->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) ++count;
    }
  }
  return count;
}

}  // namespace

namespace detail {

// Takes ownership of the shaped layout and walks its lines once, caching metrics and line pointers
// so that later queries need no Pango iteration.
ShapedRun::ShapedRun(PangoLayoutPtr shaped) : layout(std::move(shaped)) {
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  extent_width = from_pango(logical.width);
  extent_height = from_pango(logical.height);

  const char* text = pango_layout_get_text(layout.get());
  long chars = 0;
  std::size_t counted_to = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle rect;
    pango_layout_iter_get_line_extents(iter, nullptr, &rect);
    LineMetrics m;
    m.start_index = static_cast<std::size_t>(line->start_index);
    m.length = static_cast<std::size_t>(line->length);
    m.top = from_pango(rect.y);
    m.height = from_pango(rect.height);
    m.baseline = from_pango(pango_layout_iter_get_baseline(iter));
    m.width = from_pango(rect.width);
    m.left = from_pango(rect.x);
    // Character counts grow incrementally: each line adds only the characters between the previous
    // line's start and its own. The walk over the text therefore stays linear. With lines at bytes
    // 0, 12 and 30 in ASCII the counts are 0, 12 and 30; one two-byte character in the first line
    // makes the second count 11.
    chars += g_utf8_pointer_to_offset(text + counted_to, text + m.start_index);
    counted_to = m.start_index;
    lines.push_back(m);
    line_chars.push_back(chars);
    // These read-only line pointers belong to the layout, which this run keeps alive.
    pango_lines.push_back(line);
    unknown_glyphs.push_back(count_unknown(line));
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
}

}  // namespace detail

TextLayout::TextLayout(PangoLayoutPtr layout, std::string text) : text_(std::move(text)) {
  auto run = std::make_shared<const detail::ShapedRun>(std::move(layout));
  const int count = static_cast<int>(run->lines.size());
  width_ = run->extent_width;
  height_ = run->extent_height;
  // The whole text is one piece at offset 0 and shift 0; its last field, line_index, is set by
  // add_piece.
  add_piece({run, 0, count, 0, 0, 0});
  // Counts the lines shaped for this layout rather than borrowed from another one.
  lines_shaped_here_ = count;
  // Lines report their own length without the paragraph separator; stretch each to the next
  // line's start so every byte belongs to a line.
  for (std::size_t i = 0; i + 1 < lines_.size(); ++i) {
    lines_[i].length = lines_[i + 1].start_index - lines_[i].start_index;
  }
}

TextLayout::~TextLayout() = default;

void TextLayout::add_piece(Piece piece) {
  // line_index records where this piece's lines begin in lines_, and index is taken before the
  // push, so both match the piece being added.
  piece.line_index = static_cast<int>(lines_.size());
  const auto index = static_cast<std::uint32_t>(pieces_.size());
  for (int l = piece.first_line; l < piece.end_line; ++l) {
    LineMetrics m = piece.run->lines[l];
    // The offset can be negative when text before the piece shrank, so the addition is done
    // signed.
    m.start_index =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m.start_index) + piece.offset);
    m.top += piece.dy;
    m.baseline += piece.dy;
    lines_.push_back(m);
    line_piece_.push_back(index);
  }
  pieces_.push_back(std::move(piece));
}

void TextLayout::take_lines(const TextLayout& other, int from, int to, std::ptrdiff_t offset,
                            double dy) {
  for (const Piece& piece : other.pieces_) {
    const int first = std::max(from, piece.line_index);
    const int end = std::min(to, piece.line_index + (piece.end_line - piece.first_line));
    if (first >= end) continue;
    add_piece({piece.run, run_line(piece, first), run_line(piece, end), piece.offset + offset,
               piece.dy + dy, 0});
  }
}

void TextLayout::finish_lines() {
  width_ = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::size_t next = i + 1 < lines_.size() ? lines_[i + 1].start_index : text_.size();
    // Each line stretches to the next line's start, or to the end of the text, so every byte
    // belongs to a line.
    lines_[i].length = next - lines_[i].start_index;
    width_ = std::max(width_, lines_[i].left + lines_[i].width);
  }
  // Height is the last line's bottom; a layout with no lines measures 0.
  height_ = lines_.empty() ? 0 : lines_.back().top + lines_.back().height;
}

PangoLayoutPtr TextLayout::copy_settings() const {
  // Keeps the first piece's font, width and wrap mode but drops its text, so a new shaping gets
  // the same settings. At least one piece must exist.
  PangoLayoutPtr copy(pango_layout_copy(pieces_.front().run->layout.get()));
  pango_layout_set_text(copy.get(), "", 0);
  return copy;
}

int TextLayout::wrap_width_units() const {
  // In Pango units; Pango reports -1 when no width is set.
  return pango_layout_get_width(pieces_.front().run->layout.get());
}

double TextLayout::line_height() const {
  // Uses the first line's height; with no lines it falls back to the whole height.
  return lines_.empty() ? height_ : lines_.front().height;
}

int TextLayout::unknown_glyphs() const {
  int count = 0;
  for (int l = 0; l < line_count(); ++l) {
    const Piece& piece = piece_of_line(l);
    // Counts are read per line from the owning run, so borrowed lines are counted once each and
    // unused lines of a shared run are never counted.
    count += piece.run->unknown_glyphs[run_line(piece, l)];
  }
  return count;
}

int TextLayout::line_of(std::size_t byte_index) const {
  // The last line starting at or before the offset.
  auto after = std::upper_bound(
      lines_.begin(), lines_.end(), byte_index,
      [](std::size_t at, const LineMetrics& line) { return at < line.start_index; });
  return std::max(0, static_cast<int>(after - lines_.begin()) - 1);
}

std::size_t TextLayout::piece_end(int line) const {
  const Piece& piece = piece_of_line(line);
  const int next = piece.line_index + (piece.end_line - piece.first_line);
  // The byte after the last line of this line's piece: either the next piece's first line start or
  // the text end.
  return next < line_count() ? lines_[next].start_index : text_.size();
}

long TextLayout::run_char_index(int line, std::size_t at) const {
  const Piece& piece = piece_of_line(line);
  const char* start = text_.c_str() + lines_[line].start_index;
  // Character index of byte at within the run's own text: the line's first character index plus
  // the characters up to at. Log attributes are indexed this way, so at must not lie before the
  // line's start.
  return piece.run->line_chars[run_line(piece, line)] +
         g_utf8_pointer_to_offset(start, text_.c_str() + at);
}

Rect TextLayout::cursor_rect(std::size_t byte_index) const {
  const std::size_t at = std::min(byte_index, text_.size());
  const int line = line_of(at);
  const Piece& piece = piece_of_line(line);
  PangoRectangle strong;
  // The byte is made relative to the run's text; only the strong cursor is used, and the rectangle
  // is zero-width at its x.
  pango_layout_get_cursor_pos(piece.run->layout.get(),
                              static_cast<int>(static_cast<std::ptrdiff_t>(at) - piece.offset),
                              &strong, nullptr);
  double x = from_pango(strong.x), y = from_pango(strong.y) + piece.dy;
  return {x, y, x, y + from_pango(strong.height)};
}

std::size_t TextLayout::index_at(double x, double y) const {
  int line = 0;
  while (line + 1 < line_count() && y >= lines_[line].top + lines_[line].height) ++line;
  const LineMetrics& m = lines_[line];
  // Asked inside the line, so that the run answers for this line and no other.
  const double inside = std::clamp(y, m.top, m.top + m.height * 0.999);
  const Piece& piece = piece_of_line(line);
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(piece.run->layout.get(), static_cast<int>(x * PANGO_SCALE),
                           static_cast<int>((inside - piece.dy) * PANGO_SCALE), &index, &trailing);
  // A click on the trailing half of a cluster means the caret stop after the whole cluster.
  std::size_t result = static_cast<std::size_t>(index + piece.offset);
  if (trailing > 0) result = next_cursor(result);
  return std::min(result, text_.size());
}

std::size_t TextLayout::next_cursor(std::size_t byte_index) const {
  if (byte_index >= text_.size()) return text_.size();
  const int line = line_of(byte_index);
  const Piece& piece = piece_of_line(line);
  const std::size_t end = piece_end(line);
  int n = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(piece.run->layout.get(), &n);
  const char* start = text_.c_str();
  const char* p = start + byte_index;
  long chars = run_char_index(line, byte_index);
  // Steps one character at a time, counting run characters, until Pango marks a cursor position or
  // the piece ends. A cluster split across two pieces therefore stops at the boundary.
  do {
    p = g_utf8_next_char(p);
    ++chars;
  } while (p < start + end && !(chars < n && attrs[chars].is_cursor_position));
  return static_cast<std::size_t>(std::min(p, start + end) - start);
}

std::size_t TextLayout::prev_cursor(std::size_t byte_index) const {
  byte_index = std::min(byte_index, text_.size());
  if (byte_index == 0) return 0;
  // The character before the offset decides the run walked back in.
  const int line = line_of(byte_index - 1);
  const Piece& piece = piece_of_line(line);
  // The walk back stops at the first byte of the piece, where that run's attributes end.
  const std::size_t begin = lines_[piece.line_index].start_index;
  int n = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(piece.run->layout.get(), &n);
  const char* start = text_.c_str();
  const char* p = start + byte_index;
  long chars = run_char_index(line, byte_index);
  do {
    p = g_utf8_find_prev_char(start, p);
    --chars;
  } while (p && p > start + begin && !(chars >= 0 && chars < n && attrs[chars].is_cursor_position));
  // A null from g_utf8_find_prev_char means nothing lies before p, which maps to byte 0.
  return p ? static_cast<std::size_t>(p - start) : 0;
}

void TextLayout::paint(cairo_t* cr) const {
  // One piece covering its whole run is drawn in a single call, placed only by its shift.
  if (pieces_.size() == 1 && pieces_.front().first_line == 0 &&
      pieces_.front().end_line == static_cast<int>(pieces_.front().run->lines.size())) {
    cairo_move_to(cr, 0, pieces_.front().dy);
    pango_cairo_show_layout(cr, pieces_.front().run->layout.get());
    return;
  }
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  // Only lines crossing the clip's vertical range are drawn. With a clip from y 100 to 200 and 20
  // px lines from 0, the first is the line with top 100, and drawing stops before top 200, so 5
  // lines are drawn.
  auto first =
      std::upper_bound(lines_.begin(), lines_.end(), y0,
                       [](double y, const LineMetrics& m) { return y < m.top + m.height; });
  for (auto it = first; it != lines_.end() && it->top < y1; ++it) {
    const int line = static_cast<int>(it - lines_.begin());
    const Piece& piece = piece_of_line(line);
    // Pango draws a single line from its baseline, so the pen goes to the line's left edge at its
    // baseline.
    cairo_move_to(cr, it->left, it->baseline);
    pango_cairo_show_layout_line(cr, piece.run->pango_lines[run_line(piece, line)]);
  }
}

}  // namespace vesk_ui
