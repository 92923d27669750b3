/*
 * Paints the attachment picker panel above the composer. The panel has a header with a title, the
 * entry count and the status line, then a separator, then up to attachment_picker_rows(s) file
 * rows, and finally an overflow line or an empty-state line. attachment_picker_layout sizes the
 * panel from the composer rectangle, the window bounds, the scale and the entry count. row and
 * thumbnail derive each row's boxes from that panel, so painting and hit regions use the same
 * geometry. paint_attachment_picker first schedules a poll while a listing or import is pending,
 * even with the picker closed. Only then does it paint, pushing the whole-window Dismiss region
 * before the rows' AttachPick regions.
 */
#include "app/panes/attachment_picker.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include <json/utf8.hpp>
#include <vesk_ui/color.hpp>
#include <vesk_ui/image.hpp>
#include <vesk_ui/surface.hpp>

#include "app/draw/attachment_card.hpp"
#include "app/draw/composer_geometry.hpp"
#include "app/draw/draw_shapes.hpp"
#include "app/draw/draw_text.hpp"
#include "app/panes/floating_panel.hpp"
#include "media/attachment_dir.hpp"
#include "media/attachment_results.hpp"

namespace chat::app {
namespace {

using vesk_ui::Color;

// Vertical pitch of one row at scale 1. row() multiplies it by s, and the last 6*k of each step is
// the gap before the next row.
constexpr double kRowStep = 52;

// Results of the workers reach the window in `sync`; while one is awaited the window polls this
// often instead of waiting for its idle frame.
constexpr std::chrono::milliseconds kResultPoll{50};

// Plain substring test on the status text; a match paints the header status line in the danger
// colour instead of muted.
bool shows_failure(std::string_view status) {
  return status.find("failed") != std::string_view::npos ||
         status.find("cancelled") != std::string_view::npos;
}

// Videos always get a 🎬 placeholder on the field background. Only image names query the image
// store, and its picture is used only when the lookup is ready and holds an image. Otherwise the
// box shows 🖼 for images or 📄 for other files.
void paint_thumbnail(Frame& f, const media::PickerEntry& entry, const Rect& box) {
  const vesk_ui::Affine& t = f.ctx.transform;
  const vesk_ui::Theme& theme = f.theme;
  const Point centre = box.center();
  const bool image = media::is_image_name(entry.name);
  if (entry.is_video) {
    fill_rounded_rect(f.scene, t, box, theme.field_bg, 8);
    paint_text_centred(f.scene, f.text, t, "🎬", theme.text_muted, 16, centre.x, centre.y);
  } else {
    vesk_ui::ImageStore::Lookup picture;
    if (image) picture = f.app.images.get(entry.path);
    if (picture.ready() && picture.image) {
      vesk_ui::paint_image_cover(f.scene, t, *picture.image, box, 8);
    } else {
      fill_rounded_rect(f.scene, t, box, theme.panel_bg, 8);
      paint_text_centred(f.scene, f.text, t, image ? "🖼" : "📄", theme.text_muted, 16, centre.x,
                         centre.y);
    }
  }
  // The hairline outline goes over whichever fill was chosen above, so every thumbnail has the
  // same frame.
  stroke_rounded_rect(f.scene, t, box, vesk_ui::Colors::hairline_on(theme.panel_bg, 26), 8, 1);
}

// The hover highlight is drawn first, under the thumbnail and text. It appears only while the
// pointer lies inside this row's rectangle.
void paint_row(Frame& f, const AttachmentPickerLayout& layout, std::size_t index) {
  const media::PickerEntry& entry = f.app.picker_entries[index];
  const vesk_ui::Affine& t = f.ctx.transform;
  const vesk_ui::Theme& theme = f.theme;
  const Rect row = layout.row(index);
  if (row.contains(f.app.pointer_pos)) {
    fill_rounded_rect(f.scene, t, row, vesk_ui::Colors::lift(0.35f, theme.tokens), 10);
  }
  const Rect thumb = layout.thumbnail(index);
  paint_thumbnail(f, entry, thumb);
  // m is the row's vertical middle. The name sits 15*k above it and the size 4*k below it, so the
  // two lines straddle the centre.
  const double m = (row.y0 + row.y1) / 2;
  const double text_x = thumb.x1 + 12;
  // The name is cut to the width between the thumbnail's right edge and the row's right edge,
  // minus 16.
  draw_text(f.scene, f.text, t, ellipsize(f.text, entry.name, 13.5, row.x1 - thumb.x1 - 16),
            theme.text_primary, 13.5, text_x, m - 15 * layout.k);
  draw_text(f.scene, f.text, t, format::bytes(entry.size), theme.text_muted, 11, text_x,
            m + 4 * layout.k);
  if (f.app.pending_import) return;  // one import at a time: nothing to pick meanwhile
  // A row that a small window pushes below the panel is hidden by its clip: so is its region.
  const Rect pick{row.x0, row.y0, row.x1, std::min(row.y1, layout.panel.y1)};
  push_hit_region(f.hits, pick, hit::AttachPick{entry.path});
}

// While a listing is pending this returns the loading text. Otherwise it names the attachment
// directory, with its path passed through json::valid_utf8 before it is drawn.
std::string empty_listing_text(const ChatApp& app) {
  if (app.pending_picker) return media::kLoadingAttachments;
  return "No attachments in " + json::valid_utf8(media::attachment_dir().native());
}

}  // namespace

// Strict thresholds: s = 1.0 gives 6 rows, s = 1.2 and s = 1.5 give 4, and only s above 1.5 gives
// 2.
std::size_t attachment_picker_rows(double s) {
  if (s > 1.5) return 2;
  if (s > 1.15) return 4;
  return 6;
}

// Rows stack from 4 below the header's end. At s = 1 and k = 1, row 2 starts at header_bottom() +
// 108 and is 46 tall, inset 6 from each panel side.
Rect AttachmentPickerLayout::row(std::size_t index) const {
  const double y = header_bottom() + 4 + static_cast<double>(index) * kRowStep * s;
  return {panel.x0 + 6, y, panel.x1 - 6, y + kRowStep * s - 6 * k};
}

// The thumbnail is 52*u wide at 6*k inside the row's left edge, and spans the row's height less
// 5*k at top and bottom. At s = 1 it is 52 by 36.
Rect AttachmentPickerLayout::thumbnail(std::size_t index) const {
  const Rect r = row(index);
  const double left = panel.x0 + 6 + 6 * k;
  return {left, r.y0 + 5 * k, left + 52 * u, r.y1 - 5 * k};
}

// The panel height is the overflow line (20*s when entries exceed the row cap), plus the list,
// plus the 56*s header, plus 8. The list is rows*52*s+8, or 46*s for the empty text. Example at s
// = 1 with 10 entries: 6 rows make 320, plus 20, 56 and 8, so 404 tall and 360 wide. The panel's
// bottom sits 10 above the composer. Its top is held at least 12 below the window's top, so a
// short window shortens the panel rather than moving it.
AttachmentPickerLayout attachment_picker_layout(const Rect& composer, const Rect& bounds, double s,
                                                std::size_t entries) {
  AttachmentPickerLayout layout;
  layout.s = s;
  layout.k = std::min(s, 1.2);
  layout.u = std::min(s, 1.15);
  const std::size_t most = attachment_picker_rows(s);
  layout.rows_shown = std::min(most, entries);
  const double list =
      entries > 0 ? kRowStep * s * static_cast<double>(layout.rows_shown) + 8 : 46 * s;
  const double more = entries > most ? 20 * s : 0;
  const double width = std::max(std::min(std::min(s, 1.25) * 360, bounds.width() - 24), 220.0);
  // The panel lines up with the composer's left edge, but is pulled in so that it keeps a 12
  // margin inside the window on both sides.
  const double x = std::max(bounds.x0 + 12, std::min(composer.x0, bounds.x1 - width - 12));
  const double bottom = composer.y0 - 10;
  const double top = std::max(bottom - (more + list + 56 * s + 8), bounds.y0 + 12);
  layout.panel = {x, top, x + width, bottom};
  return layout;
}

// The result poll below runs before the open check. This keeps the window waking every kResultPoll
// while a listing or import is pending, even with the picker closed.
void paint_attachment_picker(Frame& f) {
  ChatApp& app = f.app;
  // Also with the picker closed: an import finishing then still sends its message.
  if (app.pending_picker || app.pending_import) {
    f.ctx.wake_no_later_than(f.ctx.now + kResultPoll);
  }
  if (!app.picker_open) return;
  // This region covers the whole window and is pushed before the panel's own row regions.
  push_hit_region(f.hits, f.bounds, hit::Dismiss{});
  const vesk_ui::Theme& theme = f.theme;
  const vesk_ui::Affine& t = f.ctx.transform;
  const double s = app.ui_scale;
  const std::size_t n = app.picker_entries.size();
  const AttachmentPickerLayout layout =
      attachment_picker_layout(composer_rect(app, f.text, theme), f.bounds, s, n);
  const Rect& panel = layout.panel;
  const double k = layout.k;
  // PanelFrame draws the shadow and background and pushes a clip to the panel. Its destructor pops
  // the clip when this function returns, so everything below is clipped to the panel.
  const PanelFrame frame(f.scene, t, theme, panel);

  draw_text(f.scene, f.text, t, "Share a file", theme.text_primary, 13.5, panel.x0 + 14 * k,
            panel.y0 + 12 * s);
  const std::string count = std::to_string(n);
  const double count_width = f.text.measure(count, 11.5).width;
  draw_text(f.scene, f.text, t, count, theme.text_muted, 11.5, panel.x1 - 14 * k - count_width,
            panel.y0 + 14 * s);

  // The header skips the status line when it only repeats the loading text of a pending listing.
  // With no entries, that text appears as the empty-listing line instead.
  const bool loading_shown_below =
      app.pending_picker && app.status_line == media::kLoadingAttachments;
  if (app.status_line && !loading_shown_below) {
    draw_text(f.scene, f.text, t, ellipsize(f.text, *app.status_line, 10.5, panel.width() - 28),
              shows_failure(*app.status_line) ? theme.danger : theme.text_muted, 10.5,
              panel.x0 + 14 * k, panel.y0 + 30 * s);
  }
  vesk_ui::surface::separator(f.scene, t, panel.x0, panel.x1, layout.header_bottom() - 4,
                              theme.padding, theme.popover_bg);

  // rows_shown is min(row cap, n), so every index passed to paint_row is a valid entry.
  for (std::size_t i = 0; i < layout.rows_shown; ++i) paint_row(f, layout, i);
  // The overflow line is drawn at the panel's bottom. For example, 10 entries at s = 1 show 6 rows
  // and "+4 more in the workspace".
  if (n > layout.rows_shown) {
    draw_text(f.scene, f.text, t,
              "+" + std::to_string(n - layout.rows_shown) + " more in the workspace",
              theme.text_muted, 11, panel.x0 + 14, panel.y1 - 16);
  }
  // With no entries, the loading or empty-directory text sits just under the separator.
  if (n == 0) {
    draw_text(f.scene, f.text, t,
              ellipsize(f.text, empty_listing_text(app), 12.5, panel.width() - 28),
              theme.text_muted, 12.5, panel.x0 + 14 * k, layout.header_bottom() - 4 + 10 * s);
  }
}

}  // namespace chat::app
