/*
 * Draws a message's attachment: a locked card when permissions refuse its blob, a fixed-height
 * card for plain files, and for images and videos a preview with a dark caption strip and a detail
 * line below it. draw_attachment_card is the entry point; it checks the permission, then
 * dispatches on the attachment's variant and sizes previews through the attachment_sizes helpers.
 * Images come from the window's image store under the blob's URL, and until one is ready a
 * placeholder shows a status text chosen from the blob store's state. The text helpers format byte
 * counts, extensions and dimensions for these captions.
 */
#include "app/draw/attachment_card.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <type_traits>
#include <variant>

#include <vesk_ui/color.hpp>
#include <vesk_ui/image.hpp>
#include <vesk_ui/surface.hpp>

#include "app/draw/attachment_sizes.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "media/image_sources.hpp"

namespace chat::app {

namespace format {
std::string bytes(std::uint64_t count) {
  if (count < 1024) return std::to_string(count) + " B";
  constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(count) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char out[32];
  // %.1f rounds, so 1048535 bytes (1023.96 KB, under the next step) prints as "1024.0 KB".
  std::snprintf(out, sizeof out, "%.1f %s", value, kUnits[unit]);
  return out;
}
}  // namespace format

namespace {

using vesk_ui::Color;

const Color kWhite = Color::from_rgb(0xFFFFFF);

void paint_centred(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text, const vesk_ui::Affine& t,
                   std::string_view label, Color color, double size, double cx, double cy,
                   std::optional<int> weight = std::nullopt) {
  // Offsets by half the measured width and height so that (cx, cy) is the label's centre; weight 0
  // is used for measuring when none is given.
  const vesk_ui::TextMetrics m = text.measure(label, size, weight.value_or(0));
  paint_text_weighted(scene, text, t, label, color, size, cx - m.width / 2, cy - m.height / 2,
                      weight);
}

void draw_refused_card(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                       const vesk_ui::Theme& theme, const vesk_ui::Affine& t,
                       const doc::Attachment& attachment, double x, double y, double available) {
  // The locked card is sized from the attachment itself, so it takes the place its preview would.
  const double s = theme.theme_scale;
  const PreviewSize size = attachment_preview_size(attachment, available, s);
  const Rect card{x, y, x + size.width, y + size.height};
  // Where the popover colour is the window's own (the light theme) a card in it would be white
  // on white: the field colour sets it off instead.
  const Color fill = vesk_ui::contrast_ratio(theme.popover_bg, theme.window_bg) < 1.05
                         ? theme.field_bg
                         : theme.popover_bg;
  fill_rounded_rect(scene, t, card, fill, 12);
  vesk_ui::surface::panel_border(scene, t, card, 12, fill);
  // u lifts the icon, label and name above the centre: 8 scaled px for cards taller than 64, else
  // 6.
  const double u = s * (size.height > 64 ? 8 : 6);
  const double cx = (card.x0 + card.x1) / 2, cy = (card.y0 + card.y1) / 2;
  paint_centred(scene, text, t, "🔒", theme.text_muted, 18, cx, cy - u);
  paint_centred(scene, text, t, "Access not granted", theme.text_muted, 12, cx, cy - u + 16);
  // The name is ellipsized to the card's width less 24 px of margin.
  paint_centred(scene, text, t, ellipsize(text, attachment_name(attachment), 11, size.width - 24),
                theme.text_muted, 11, cx, cy - u + 40 * s);
}

// Picture or placeholder inside P.
void draw_image_body(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                     const vesk_ui::Theme& theme, const vesk_ui::Affine& t,
                     const doc::Attachment::Image& image, const Rect& p) {
  // Only a ready lookup that holds an image paints the picture, cover-fitted with 12-px corners;
  // anything else gets the placeholder.
  const vesk_ui::ImageStore::Lookup lookup =
      app.images.get(media::attachment_image_url(image.blob));
  if (lookup.ready() && lookup.image) {
    vesk_ui::paint_image_cover(scene, t, *lookup.image, p, 12);
    return;
  }
  const double cx = (p.x0 + p.x1) / 2, cy = (p.y0 + p.y1) / 2;
  fill_rounded_rect(scene, t, p, theme.panel_bg, 12);
  fill_circle(scene, t, vesk_ui::Colors::lift(0.72f, theme.tokens), cx, cy - 4, 12);
  paint_centred(scene, text, t, "🖼", theme.text_muted, 18, cx, cy - 4);
  // The status text comes from the blob store's state for this blob.
  paint_centred(scene, text, t, image_status_text(image.blob, vdoc::blobstore::state(image.blob)),
                theme.text_muted, 11, cx, cy + 28);
}

void draw_video_body(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                     const vesk_ui::Theme& theme, const vesk_ui::Affine& t, const Rect& p) {
  const double s = theme.theme_scale;
  fill_rounded_rect(scene, t, p, theme.field_bg, 12);
  // The top half is tinted lighter, and the play circle's radius grows with the theme scale only
  // up to 1.3 times, over a ring one unit wider in translucent black.
  fill_rounded_rect(scene, t, {p.x0, p.y0, p.x1, p.y0 + (p.y1 - p.y0) / 2},
                    vesk_ui::Colors::lift(0.35f, theme.tokens), 12);
  const double k = std::min(s, 1.3);
  const double cx = (p.x0 + p.x1) / 2, cy = (p.y0 + p.y1) / 2;
  fill_circle(scene, t, Color::from_rgb(0x000000, 0.588f), cx, cy, 25 * k);
  fill_circle(scene, t, vesk_ui::Colors::lift(0.72f, theme.tokens), cx, cy, 24 * k);
  paint_centred(scene, text, t, "▶", kWhite, 20, cx + 2, cy);
}

void draw_preview_caption(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                          const vesk_ui::Theme& theme, const vesk_ui::Affine& t,
                          const doc::Attachment& attachment, bool video, const Rect& p) {
  const double s = theme.theme_scale;
  // A 30-scaled-px strip of translucent black over the preview's bottom carries the name; the
  // detail line is drawn 4 scaled px under the preview.
  fill_rounded_rect(scene, t, {p.x0, p.y1 - 30 * s, p.x1, p.y1}, Color::from_rgb(0x000000, 0.4706f),
                    12);
  stroke_rounded_rect(scene, t, p, vesk_ui::Colors::hairline_on(theme.panel_bg, 26), 12, 1);
  const std::string label = (video ? "🎬  " : "🖼  ") + attachment_name(attachment);
  paint_text_weighted(scene, text, t, label, kWhite, 12, p.x0 + 12 * std::min(s, 1.2), p.y1 - 22);
  paint_text_weighted(scene, text, t, preview_detail_text(attachment), theme.text_muted, 11, p.x0,
                      p.y1 + 4 * s);
}

void draw_file_card(vesk_ui::Scene& scene, vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme,
                    const vesk_ui::Affine& t, const doc::Attachment::File& file, double x, double y,
                    double available) {
  const double s = theme.theme_scale;
  // Width is capped at 360 and height fixed at 58. k keeps horizontal spacing between 1 and 1.2
  // times, u is at least 1 for the vertical insets; at scale 1 the icon is 36 by 36 px.
  const Rect card{x, y, x + std::min(available, 360.0), y + 58};
  fill_rounded_rect(scene, t, card, theme.panel_bg, 10);
  const double k = std::min(std::max(s, 1.0), 1.2);
  const double u = std::max(s, 1.0);
  const Rect icon{x + 10 * k, y + 11 * u, x + 46 * k, y + 58 - 11 * u};
  fill_rounded_rect(scene, t, icon, theme.accent, 8);
  paint_centred(scene, text, t, "📄", kWhite, 16, (icon.x0 + icon.x1) / 2, (icon.y0 + icon.y1) / 2);
  const double middle = (card.y0 + card.y1) / 2;
  // 70 px of the card's width are left for the icon and padding.
  paint_text_weighted(scene, text, t, ellipsize(text, file.name, 13.5, card.x1 - card.x0 - 70),
                      theme.text_primary, 13.5, x + 56 * k, middle - 14 * u);
  paint_text_weighted(scene, text, t, file_detail_text(file.name, file.size), theme.text_muted, 11,
                      x + 56 * k, middle + 2 * u);
}

}  // namespace

const std::string& attachment_blob(const doc::Attachment& attachment) {
  return std::visit([](const auto& a) -> const std::string& { return a.blob; }, attachment.value);
}

const std::string& attachment_name(const doc::Attachment& attachment) {
  return std::visit([](const auto& a) -> const std::string& { return a.name; }, attachment.value);
}

std::string file_detail_text(std::string_view name, std::uint64_t size) {
  // No dot, or a dot at the end, gives the size alone; otherwise the text after the last dot,
  // upper-cased. E.g. "notes.tar.gz" with 2048 bytes gives "GZ · 2.0 KB".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return format::bytes(size);
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension + " · " + format::bytes(size);
}

std::string preview_detail_text(const doc::Attachment& attachment) {
  return std::visit(
      [](const auto& a) -> std::string {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, doc::Attachment::Image>) {
          // Images show dimensions only, with no size.
          return std::to_string(a.w) + "×" + std::to_string(a.h);
        } else if constexpr (std::is_same_v<T, doc::Attachment::Video>) {
          // A video with a zero dimension shows "video" and its size instead of dimensions.
          if (a.w == 0 || a.h == 0) return "video · " + format::bytes(a.size);
          return std::to_string(a.w) + "×" + std::to_string(a.h) + " · " + format::bytes(a.size);
        } else {
          return file_detail_text(a.name, a.size);
        }
      },
      attachment.value);
}

std::string image_status_text(std::string_view blob, vdoc::blobstore::BlobState state) {
  // Demo blobs are recognised by their scheme before the blob store's state is looked at.
  if (blob.starts_with(media::kDemoScheme)) return "Loading image…";
  switch (state) {
    case vdoc::blobstore::BlobState::Available:
      return "Decoding image…";
    case vdoc::blobstore::BlobState::Loading:
      return "Loading shared image…";
    case vdoc::blobstore::BlobState::Unavailable:
      break;
  }
  return "Shared image unavailable";
}

void draw_attachment_card(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                          const vesk_ui::Theme& theme, const vesk_ui::DrawCtx& ctx,
                          const doc::Attachment& attachment, double x, double y, double available) {
  const vesk_ui::Affine& t = ctx.transform;
  // The permission is checked before the kind, so a refused file also gets the locked card at its
  // preview size.
  if (!media::can_view_blob(app.permissions, attachment_blob(attachment))) {
    draw_refused_card(scene, text, theme, t, attachment, x, y, available);
    return;
  }
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, doc::Attachment::File>) {
          draw_file_card(scene, text, theme, t, a, x, y, available);
        } else {
          // Images and videos share the sizing rect and the caption; only the sizing helper and
          // the body differ.
          const bool video = std::is_same_v<T, doc::Attachment::Video>;
          const PreviewSize size = video ? video_preview_size(a.w, a.h, available)
                                         : image_preview_size(a.w, a.h, available);
          const Rect p{x, y, x + size.width, y + size.height};
          if constexpr (std::is_same_v<T, doc::Attachment::Image>) {
            draw_image_body(app, scene, text, theme, t, a, p);
          } else {
            draw_video_body(scene, text, theme, t, p);
          }
          draw_preview_caption(scene, text, theme, t, attachment, video, p);
        }
      },
      attachment.value);
}

}  // namespace chat::app
