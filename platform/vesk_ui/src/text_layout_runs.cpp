// Laying out a long text in runs of lines, and again after an edit.
//
// Lines are broken greedily: where a line ends depends only on where it starts and on the text
// from there on. So a stretch of text shaped on its own from a line's start yields the same
// lines as the whole text would, except perhaps its last line, which the cut may shorten (or
// which the cut word may join): every line of a stretch but its last is kept, and the next
// stretch starts where that last line does. After an edit, the lines before the edited one stay
// (and the one before that, should the edit touch the first word, which could then move up);
// shaping starts there and stops as soon as a line starts where an old line started within the
// unchanged rest of the text, from where on the old lines hold again.
#include <pango/pango.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "text_compare.hpp"
#include "text_shaped_run.hpp"
#include "vesk_ui/text_layout.hpp"

namespace vesk_ui {
namespace {

// Bytes shaped at once, after the first stretch of an edit (which reaches just past the edited
// line, usually enough to meet the old lines again).
constexpr std::size_t kStretch = 1024;
// What the first stretch takes beyond the edited line's old end.
constexpr std::size_t kBeyondTheEditedLine = 24;
// How far a stretch reaches on to end after a blank or a line feed.
constexpr std::size_t kReachForBreak = 64;

bool laid_out_alike(PangoLayout* a, PangoLayout* b) {
  if (pango_layout_get_context(a) != pango_layout_get_context(b) ||
      pango_layout_get_width(a) != pango_layout_get_width(b) ||
      pango_layout_get_wrap(a) != pango_layout_get_wrap(b) ||
      pango_layout_get_attributes(a) != nullptr || pango_layout_get_attributes(b) != nullptr) {
    return false;
  }
  const PangoFontDescription* fa = pango_layout_get_font_description(a);
  const PangoFontDescription* fb = pango_layout_get_font_description(b);
  return fa == fb || (fa && fb && pango_font_description_equal(fa, fb));
}

std::size_t stretch_end(const std::string& text, std::size_t from, std::size_t want) {
  if (text.size() - from <= want + kReachForBreak) return text.size();
  const std::size_t at = from + want;
  for (std::size_t k = at; k < at + kReachForBreak; ++k) {
    if (text[k] == ' ' || text[k] == '\n') return k + 1;
  }
  // No break near: between two characters.
  std::size_t cut = at;
  while (cut > from + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::shared_ptr<const detail::ShapedRun> shape_stretch(PangoLayout* settings,
                                                       std::string_view text) {
  PangoLayoutPtr layout(pango_layout_copy(settings));
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return std::make_shared<const detail::ShapedRun>(std::move(layout));
}

}  // namespace

std::shared_ptr<const TextLayout> TextLayout::relayout(const TextLayout* previous,
                                                       PangoLayout* settings, std::string text) {
  if (text.size() < kShapedInRunsFrom || pango_layout_get_width(settings) < 0) {
    // Short, or one line per paragraph anyway: one shaping.
    PangoLayoutPtr layout(pango_layout_copy(settings));
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return std::make_shared<const TextLayout>(std::move(layout), std::move(text));
  }
  const TextLayout* old =
      previous && laid_out_alike(previous->pieces_.front().run->layout.get(), settings) ? previous
                                                                                        : nullptr;
  if (old && old->text_ == text) return std::make_shared<const TextLayout>(*old);

  auto out = std::shared_ptr<TextLayout>(new TextLayout());
  out->text_ = std::move(text);
  const std::string& t = out->text_;
  std::size_t from = 0;  // where shaping starts: a line start, in old and new alike
  double y = 0;
  std::size_t want = kStretch;
  std::size_t unchanged_from = t.size();  // the new text from here on is the old text's end
  std::ptrdiff_t moved = 0;               // by how many bytes that end moved
  if (old) {
    const std::size_t prefix = detail::common_prefix(old->text_, t);
    const std::size_t suffix =
        detail::common_suffix(old->text_, t, std::min(old->text_.size(), t.size()) - prefix);
    unchanged_from = t.size() - suffix;
    moved = static_cast<std::ptrdiff_t>(t.size()) - static_cast<std::ptrdiff_t>(old->text_.size());
    const int edited = old->line_of(prefix);
    int line = edited;
    const std::size_t start = old->lines_[line].start_index;
    // The edit leaves the line's first word alone: the line before keeps its end.
    const bool first_word_kept = prefix > start && old->text_.find(' ', start) < prefix;
    if (!first_word_kept && line > 0 && old->text_[start - 1] != '\n') --line;
    out->take_lines(*old, 0, line, 0, 0);
    from = old->lines_[line].start_index;
    y = old->lines_[line].top;
    // Enough to see where the edited line now ends and where the next one starts.
    const LineMetrics& was = old->lines_[edited];
    const std::size_t old_end = was.start_index + was.length;
    want = old_end - from + kBeyondTheEditedLine +
           static_cast<std::size_t>(std::max<std::ptrdiff_t>(moved, 0));
  }
  for (;;) {
    const std::size_t end = stretch_end(t, from, want);
    auto run = shape_stretch(settings, std::string_view(t).substr(from, end - from));
    const int count = static_cast<int>(run->lines.size());
    const int kept = end == t.size() ? count : count - 1;
    if (kept == 0) {
      want *= 2;  // one line longer than the stretch: take more
      continue;
    }
    // A line that starts where an old one did, in the unchanged rest: the old lines hold.
    int upto = kept;
    int old_line = -1;
    for (int k = 1; old && k <= kept && k < count; ++k) {
      const std::size_t at = from + run->lines[k].start_index;
      if (at < unchanged_from) continue;
      const std::size_t old_at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) - moved);
      const int candidate = old->line_of(old_at);
      if (old->lines_[candidate].start_index == old_at) {
        upto = k;
        old_line = candidate;
        break;
      }
    }
    out->add_piece({run, 0, upto, static_cast<std::ptrdiff_t>(from), y, 0});
    out->lines_shaped_here_ += upto;
    if (old_line >= 0) {
      const double new_top = y + run->lines[upto].top;
      out->take_lines(*old, old_line, old->line_count(), moved,
                      new_top - old->lines_[old_line].top);
      break;
    }
    if (end == t.size()) break;
    from += run->lines[kept].start_index;
    y += run->lines[kept].top;
    want = kStretch;
  }
  out->finish_lines();
  return out;
}

}  // namespace vesk_ui
