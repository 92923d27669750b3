#pragma once

#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_ui/color.hpp"
#include "vesk_ui/geometry.hpp"
#include "vesk_ui/layout_cache.hpp"
#include "vesk_ui/scene.hpp"
#include "vesk_ui/text_layout.hpp"

namespace vesk_ui {

struct TextMetrics {
  double width = 0;
  double height = 0;
  double line_height = 0;  // height of the first line
};

// One run of rich text. Runs without a colour take the colour given when drawing.
struct RichSpan {
  std::string text;
  std::optional<Color> color;
  std::optional<int> weight;
  std::optional<Color> background;
};

struct TextRendererOptions {
  // Font families in order of preference; colour emoji come through fontconfig's fallback.
  std::string families = "Inter, DejaVu Sans";
  // Room for what a frame shows and some more: lists measure what they do not show through
  // height_of and rich_height_of, which keep nothing, so a long list does not cycle its rows
  // through the cache.
  std::size_t cache_entries = 4096;
  std::size_t cache_bytes = 16u << 20;
};

// Text through Pango at absolute pixel sizes. Weights: 0 regular, 1 medium, 2 semibold,
// 3 bold. Shaped layouts are kept in a bounded cache keyed by text, size, weight and wrap
// width that evicts the least recently used (approximately), so the rows of one frame and of
// the next are shaped once. A long wrapped text is laid out from a recent long text of the
// same size, weight and wrap width that it is an edit of (TextLayout::relayout): editing a long
// draft reshapes only the lines around the edit, and the draft it replaced leaves the cache.
class TextRenderer {
 public:
  explicit TextRenderer(TextRendererOptions options = {});
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;
  ~TextRenderer();

  std::shared_ptr<const TextLayout> shape(std::string_view text, double size, int weight = 0,
                                          std::optional<double> wrap_width = std::nullopt);
  TextMetrics measure(std::string_view text, double size, int weight = 0,
                      std::optional<double> wrap_width = std::nullopt);
  // Height of one line ("Ag") at the size and weight.
  double line_height(double size, int weight = 0);

  std::shared_ptr<const RichTextLayout> shape_rich(const std::vector<RichSpan>& spans, double size,
                                                   std::optional<double> width);

  // The height shape() and shape_rich() would give, for text that is not about to be drawn:
  // taken from the cache when the text is there, else shaped and let go without entering it.
  double height_of(std::string_view text, double size, int weight = 0,
                   std::optional<double> wrap_width = std::nullopt);
  double rich_height_of(const std::vector<RichSpan>& spans, double size,
                        std::optional<double> width);

  // Names what the measurements depend on besides the text (the fonts and how they are set):
  // measurements taken under one revision hold under it.
  std::uint64_t revision() const { return revision_; }

  // Paints a layout with its top-left corner at `top_left` (in the transform's space).
  void draw(Scene& scene, const Affine& t, const TextLayout& layout, Point top_left, Color color);
  void draw_rich(Scene& scene, const Affine& t, const RichTextLayout& layout, Point top_left,
                 Color default_color);

  std::size_t cache_size() const { return cache_.size(); }
  const TextRendererOptions& options() const { return options_; }

 private:
  PangoLayoutPtr new_layout(double size, int weight, std::optional<double> wrap_width);
  // The cache keys of shape() and shape_rich(), built in key_scratch_.
  const std::string& plain_key(std::string_view text, double size, int weight,
                               std::optional<double> wrap_width);
  const std::string& rich_key(const std::vector<RichSpan>& spans, double size,
                              std::optional<double> width);
  // A layout of `text`, shaped afresh and kept nowhere.
  std::shared_ptr<const TextLayout> shape_afresh(std::string_view text, double size, int weight,
                                                 std::optional<double> wrap_width);
  std::shared_ptr<const RichTextLayout> shape_rich_afresh(const std::vector<RichSpan>& spans,
                                                          double size, std::optional<double> width);
  // A long wrapped text that missed the cache, whose key is `key`.
  std::shared_ptr<const TextLayout> shape_long(std::string_view text, double size, int weight,
                                               double wrap_width, const std::string& key);

  // A long text shaped lately, that the next long text may be an edit of.
  struct RecentLong {
    double size;
    int weight;
    double wrap_width;
    std::shared_ptr<const TextLayout> layout;
    std::string key;
  };
  static constexpr std::size_t kRecentLongTexts = 8;

  TextRendererOptions options_;
  std::uint64_t revision_ = 0;
  std::unique_ptr<PangoFontMap, GObjectDeleter> font_map_;
  std::unique_ptr<PangoContext, GObjectDeleter> context_;
  detail::LayoutCache cache_;
  // Where each call builds its lookup key: a hit, the usual case, then allocates nothing.
  std::string key_scratch_;
  std::vector<RecentLong> recent_long_;  // least recently used first
};

int pango_weight_for(int weight);

}  // namespace vesk_ui
