#pragma once
// The conversation's top-level messages as a scrolling list, oldest at the top: grouped into
// runs of one author, measured when they change (ListRows), scrolled from the newest position,
// with the day label above, a pill back to the newest message and a placeholder for an empty
// conversation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vesk_ui/scene.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>
#include <vesk_ui/widget.hpp>

#include "app/chat_app.hpp"
#include "app/draw/list_rows.hpp"
#include "app/draw/row_geometry.hpp"
#include "app/draw/thread_replies.hpp"
#include "app/draw/time_labels.hpp"
#include "app/input/hit_target.hpp"
#include "doc/message_records.hpp"

namespace chat::app {

// The local user is one of the document's people.
bool local_user_listed(const ChatApp& app);

ListGeometry list_geometry(const ChatApp& app, double composer_top, double scale);

struct MessageListLayout {
  ListGeometry geometry;
  ListRowsView rows;  // every row, in group order, measured or estimated
  // The rows that meet the list, top to bottom, measured with their text; the first starts at
  // shown_top.
  std::vector<MeasuredRow> shown;
  double shown_top = 0;
  double content_height = 0;
  double content_top = 0;  // c0
};

// Brings the list's rows to the view (measuring what changed) and settles the scroll position:
// keeps what is in view in place while the user reads older messages, centres a message being
// revealed, clamps to the ends and follows the newest message when at the bottom. Rows are
// measured from the newest up as far as placing the list needs; what lies above counts with
// estimates until it is scrolled to.
MessageListLayout layout_message_list(ChatApp& app, vesk_ui::TextRenderer& text,
                                      const vesk_ui::Theme& theme, const ListGeometry& geometry);

void draw_message_list(ChatApp& app, vesk_ui::Scene& scene, vesk_ui::TextRenderer& text,
                       const vesk_ui::Theme& theme, vesk_ui::DrawCtx& ctx,
                       const MessageListLayout& list, std::vector<HitRegion>& hits);

}  // namespace chat::app
