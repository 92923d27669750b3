/*
 * Shapes plain and rich text through one Pango context and caches the results under binary keys.
 * shape and shape_rich build a key in the shared scratch string, return a cached layout when
 * present, or shape afresh and insert. Long wrapped plain texts go through shape_long, which lays
 * out from a recently shaped text with the same settings and drops the entry that text replaces.
 * height_of and rich_height_of use a cached height when one exists but never insert. draw and
 * draw_rich place a layout under the scene's transform and paint it.
 */
#include "vesk_ui/text_renderer.hpp"

#include "text_compare.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace vesk_ui {

int pango_weight_for(int weight) {
  // Weight levels are clamped to 0..3: 5 draws bold, and -1 draws normal.
  switch (std::clamp(weight, 0, 3)) {
    case 1:
      return PANGO_WEIGHT_MEDIUM;
    case 2:
      return PANGO_WEIGHT_SEMIBOLD;
    case 3:
      return PANGO_WEIGHT_BOLD;
    default:
      return PANGO_WEIGHT_NORMAL;
  }
}

namespace {

// Cache keys are binary: a kind byte, the numeric parameters, then the text.
template <typename T>
void append_raw(std::string& key, T value) {
  // Adds the value's in-memory bytes, so a double adds sizeof(double) bytes to the key.
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  key.append(bytes, sizeof(T));
}

void append_color(std::string& key, const std::optional<Color>& c) {
  // The flag byte keeps "no color" apart from any actual color.
  key.push_back(c ? 1 : 0);
  if (c) {
    append_raw(key, c->r);
    append_raw(key, c->g);
    append_raw(key, c->b);
    append_raw(key, c->a);
  }
}

guint16 to_pango_channel(float c) {
  // Clamps to 0..1 and scales to 16 bits: 0.5 gives lround(32767.5), which is 32768.
  return static_cast<guint16>(std::lround(std::clamp(c, 0.0f, 1.0f) * 65535.0f));
}

void insert_attr(PangoAttrList* list, PangoAttribute* attr, std::size_t start, std::size_t end) {
  // Attribute ranges are byte indices into the layout's text; the list takes over the attribute.
  attr->start_index = static_cast<guint>(start);
  attr->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attr);
}

void add_color_attrs(PangoAttrList* list, Color c, bool background, std::size_t start,
                     std::size_t end) {
  guint16 r = to_pango_channel(c.r), g = to_pango_channel(c.g), b = to_pango_channel(c.b);
  guint16 a = to_pango_channel(c.a);
  if (background) {
    insert_attr(list, pango_attr_background_new(r, g, b), start, end);
    insert_attr(list, pango_attr_background_alpha_new(std::max<guint16>(a, 1)), start, end);
  } else {
    insert_attr(list, pango_attr_foreground_new(r, g, b), start, end);
    insert_attr(list, pango_attr_foreground_alpha_new(std::max<guint16>(a, 1)), start, end);
  }
}

// Bytes the two texts have in common at their start and at their end.
std::size_t shared_ends(std::string_view a, std::string_view b) {
  const std::size_t prefix = detail::common_prefix(a, b);
  // The suffix is capped at what the prefix leaves of the shorter text, so the two counts never
  // overlap. For "ab-cd" and "ab+cd" the prefix is 2, the suffix 2, and the total 4.
  return prefix + detail::common_suffix(a, b, std::min(a.size(), b.size()) - prefix);
}

// Sizes come from layout arithmetic; keep them where Pango and FreeType work.
double sane_size(double size) {
  constexpr double kLargest = 2048;
  // NaN becomes 0, and other sizes clamp to 0..2048: 5000 becomes 2048, and -3 becomes 0.
  return std::isnan(size) ? 0.0 : std::clamp(size, 0.0, kLargest);
}

std::optional<double> sane_width(std::optional<double> width) {
  // A missing, zero, negative or NaN width means no wrapping, since NaN fails the > 0 test. Wider
  // widths are capped at 1e6.
  if (!width || !(*width > 0)) return std::nullopt;
  return std::min(*width, 1e6);
}

}  // namespace

TextRenderer::TextRenderer(TextRendererOptions options)
    : options_(std::move(options)),
      revision_(std::hash<std::string>{}(options_.families)),
      font_map_(pango_cairo_font_map_new()),
      context_(pango_font_map_create_context(font_map_.get())),
      cache_(options_.cache_entries, options_.cache_bytes) {
  // Metrics unhinted so that a layout measures the same at any transform and on any target.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_.get(), fo);
  cairo_font_options_destroy(fo);
  // Glyphs keep fractional positions, matching the unhinted metrics.
  pango_context_set_round_glyph_positions(context_.get(), FALSE);
}

TextRenderer::~TextRenderer() = default;

PangoLayoutPtr TextRenderer::new_layout(double size, int weight, std::optional<double> wrap_width) {
  PangoLayoutPtr layout(pango_layout_new(context_.get()));
  // The families string is parsed as a font description; its size is set absolute, in Pango units.
  PangoFontDescription* desc = pango_font_description_from_string(options_.families.c_str());
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(pango_weight_for(weight)));
  pango_layout_set_font_description(layout.get(), desc);
  pango_font_description_free(desc);
  // Without a positive width, lines break only at paragraph separators; with one, they wrap at
  // words, or inside words too long for a line.
  if (wrap_width && *wrap_width > 0) {
    pango_layout_set_width(layout.get(), static_cast<int>(*wrap_width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

const std::string& TextRenderer::plain_key(std::string_view text, double size, int weight,
                                           std::optional<double> wrap_width) {
  // The key is built in one reused buffer, and the returned reference holds only until the next
  // key is built.
  std::string& key = key_scratch_;
  key.clear();
  key.push_back('p');
  append_raw(key, size);
  append_raw(key, weight);
  // -1 stands for no wrap, so a missing width and a zero width share a key.
  append_raw(key, wrap_width && *wrap_width > 0 ? *wrap_width : -1.0);
  key.append(text);
  return key;
}

std::shared_ptr<const TextLayout> TextRenderer::shape(std::string_view text, double size,
                                                      int weight,
                                                      std::optional<double> wrap_width) {
  // Sanitising before the key is built means sizes 3000 and 2048 share one entry.
  size = sane_size(size);
  wrap_width = sane_width(wrap_width);
  const std::string& key = plain_key(text, size, weight, wrap_width);
  if (auto hit = cache_.find(key)) return hit;
  if (text.size() >= TextLayout::kShapedInRunsFrom && wrap_width) {
    // Long wrapped texts insert into the cache themselves, inside shape_long.
    return shape_long(text, size, weight, *wrap_width, key);
  }
  auto shaped = shape_afresh(text, size, weight, wrap_width);
  cache_.insert(key, shaped);
  return shaped;
}

std::shared_ptr<const TextLayout> TextRenderer::shape_afresh(std::string_view text, double size,
                                                             int weight,
                                                             std::optional<double> wrap_width) {
  if (text.size() >= TextLayout::kShapedInRunsFrom && wrap_width) {
    PangoLayoutPtr settings = new_layout(size, weight, wrap_width);
    // Without a previous layout, relayout shapes the whole text in stretches.
    return TextLayout::relayout(nullptr, settings.get(), std::string(text));
  }
  PangoLayoutPtr layout = new_layout(size, weight, wrap_width);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return std::make_shared<const TextLayout>(std::move(layout), std::string(text));
}

double TextRenderer::height_of(std::string_view text, double size, int weight,
                               std::optional<double> wrap_width) {
  size = sane_size(size);
  wrap_width = sane_width(wrap_width);
  // A missing entry is shaped for its height alone and not cached.
  if (auto hit = cache_.find(plain_key(text, size, weight, wrap_width))) return hit->height();
  return shape_afresh(text, size, weight, wrap_width)->height();
}

std::shared_ptr<const TextLayout> TextRenderer::shape_long(std::string_view text, double size,
                                                           int weight, double wrap_width,
                                                           const std::string& key) {
  // A long text not shaped before is most often a draft that changed: laid out from the one
  // it shares most with, it is reshaped only around the change, and the draft it replaces
  // leaves the cache instead of filling it with one text per key.
  RecentLong* base = nullptr;
  std::size_t base_shares = 0;
  for (RecentLong& r : recent_long_) {
    if (r.size != size || r.weight != weight || r.wrap_width != wrap_width) continue;
    const std::size_t shares = shared_ends(r.layout->text(), text);
    // Among recent long texts with the same size, weight and width, the base is the one sharing
    // the most bytes at both ends; on a tie the earlier one stays.
    if (shares > base_shares) base = &r, base_shares = shares;
  }
  // The new text counts as an edit when at least half of it is shared: a 10000-byte text sharing
  // 5000 bytes qualifies, but one sharing 4999 does not.
  const bool edit_of_base = base && base_shares * 2 >= text.size();
  PangoLayoutPtr settings = new_layout(size, weight, wrap_width);
  auto shaped = TextLayout::relayout(edit_of_base ? base->layout.get() : nullptr, settings.get(),
                                     std::string(text));
  cache_.insert(key, shaped);
  if (edit_of_base) {
    // The superseded draft leaves the cache, and its slot below now tracks the new text.
    cache_.erase(base->key);
  } else {
    // When the list is full, the oldest entry is dropped first.
    if (recent_long_.size() == kRecentLongTexts) recent_long_.erase(recent_long_.begin());
    recent_long_.push_back({size, weight, wrap_width, nullptr, {}});
    base = &recent_long_.back();
  }
  base->layout = shaped;
  base->key = key;
  return shaped;
}

TextMetrics TextRenderer::measure(std::string_view text, double size, int weight,
                                  std::optional<double> wrap_width) {
  auto layout = shape(text, size, weight, wrap_width);
  return {layout->width(), layout->height(), layout->line_height()};
}

double TextRenderer::line_height(double size, int weight) {
  // The height of a one-line sample, cached like any other text.
  return shape("Ag", size, weight)->height();
}

const std::string& TextRenderer::rich_key(const std::vector<RichSpan>& spans, double size,
                                          std::optional<double> width) {
  std::string& key = key_scratch_;
  key.clear();
  // The kind byte keeps rich keys apart from plain keys built from the same bytes.
  key.push_back('r');
  append_raw(key, size);
  append_raw(key, width && *width > 0 ? *width : -1.0);
  for (const RichSpan& span : spans) {
    // Each span's length comes before its text, so span boundaries are part of the key: "ab" then
    // "c" differs from "a" then "bc".
    append_raw(key, span.text.size());
    key.append(span.text);
    append_color(key, span.color);
    append_color(key, span.background);
    append_raw(key, span.weight ? *span.weight : -1);
  }
  return key;
}

std::shared_ptr<const RichTextLayout> TextRenderer::shape_rich(const std::vector<RichSpan>& spans,
                                                               double size,
                                                               std::optional<double> width) {
  const std::string& key = rich_key(spans, size, width);
  if (auto hit = cache_.find(key)) return hit;
  auto shaped = shape_rich_afresh(spans, size, width);
  cache_.insert(key, shaped);
  return shaped;
}

double TextRenderer::rich_height_of(const std::vector<RichSpan>& spans, double size,
                                    std::optional<double> width) {
  if (auto hit = cache_.find(rich_key(spans, size, width))) return hit->height();
  return shape_rich_afresh(spans, size, width)->height();
}

std::shared_ptr<const RichTextLayout> TextRenderer::shape_rich_afresh(
    const std::vector<RichSpan>& spans, double size, std::optional<double> width) {
  // The base weight is 0; spans with a weight override it over their byte range.
  PangoLayoutPtr layout = new_layout(size, 0, width);
  std::string text;
  PangoAttrList* attrs = pango_attr_list_new();
  for (const RichSpan& span : spans) {
    std::size_t start = text.size();
    text += span.text;
    std::size_t end = text.size();
    // Empty spans add no attributes.
    if (start == end) continue;
    if (span.color) add_color_attrs(attrs, *span.color, false, start, end);
    if (span.background) add_color_attrs(attrs, *span.background, true, start, end);
    if (span.weight) {
      insert_attr(attrs,
                  pango_attr_weight_new(static_cast<PangoWeight>(pango_weight_for(*span.weight))),
                  start, end);
    }
  }
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  pango_layout_set_attributes(layout.get(), attrs);
  // The layout keeps its own reference to the list, so the local one is released here.
  pango_attr_list_unref(attrs);
  return std::make_shared<const RichTextLayout>(std::move(layout), std::move(text));
}

void TextRenderer::draw(Scene& scene, const Affine& t, const TextLayout& layout, Point top_left,
                        Color color) {
  // Nothing is drawn for empty text or a color with no positive alpha.
  if (layout.text().empty() || color.a <= 0) return;
  cairo_t* cr = scene.prepare(t.pre_translate(top_left.x, top_left.y));
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  layout.paint(cr);
}

void TextRenderer::draw_rich(Scene& scene, const Affine& t, const RichTextLayout& layout,
                             Point top_left, Color default_color) {
  if (layout.text().empty()) return;
  cairo_t* cr = scene.prepare(t.pre_translate(top_left.x, top_left.y));
  // The default color applies to text without a foreground attribute; spans with a color override
  // it.
  cairo_set_source_rgba(cr, default_color.r, default_color.g, default_color.b, default_color.a);
  layout.paint(cr);
}

}  // namespace vesk_ui
