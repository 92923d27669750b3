#pragma once
// The message list's rows, kept from frame to frame: which messages are rows, where groups
// start, which messages have replies, and each row's height. A row is measured again only when
// its message, its place in a group or its thread box changes, or what every row depends on
// (the text width, the scale, the text renderer, the colours of mentions). Rows are measured
// from the newest up, as far as placing what is shown needs; the older ones count with an
// estimate until then. The replies of every thread are indexed on the way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vesk_ui/color.hpp>
#include <vesk_ui/text_renderer.hpp>
#include <vesk_ui/theme.hpp>

#include "app/draw/row_geometry.hpp"
#include "app/message_id_index.hpp"
#include "doc/message_records.hpp"

namespace chat::app {

class ChatApp;

// The band above the first row; the day label sits in its middle.
inline constexpr double kDayLabelBand = 36;

// Messages of one author at most this many seconds apart share a group.
inline constexpr std::int64_t kGroupGapSeconds = 300;

// Whether top-level message `m`, coming right after `before`, continues its group.
bool same_message_group(const doc::ChatMessage& before, const doc::ChatMessage& m);

// One row: a top-level message.
struct ListRow {
  double height = 0;  // measured, or estimated while not `measured`
  double text_h = 0;  // the text part, likewise
  double attachment_h = 0;
  std::uint32_t index = 0;  // the message's position in the view's messages
  bool first = false;       // opens a group: the author line is shown
  bool thread = false;      // has replies: the thread box is shown
  bool editing = false;     // shown as the edit box
  bool measured = false;
};

// The replies of one message, in the order of the view's messages.
struct ReplyThread {
  std::vector<std::uint32_t> replies;  // positions in the view's messages
  std::int64_t latest_ts = 0;
};

// What every row's height depends on besides its own message and place.
struct RowsKey {
  double text_width = 0;
  double scale = 0;
  std::uint64_t renderer = 0;
  RowMetrics metrics;
  double line_height = 0;  // of message text
  // Mention runs are coloured for the reader: who that is and the colours presence gives.
  std::string local_id;
  std::vector<std::string> aliases;
  std::map<std::string, vesk_ui::Color, std::less<>> presence_colors;
  vesk_ui::Color window_bg;
  vesk_ui::Color text_primary;
  bool operator==(const RowsKey&) const = default;
};

// Where the drawing stands while rows are measured: measuring a row that will be shown keeps
// its shaped text for drawing; other rows are measured without filling the text cache.
struct RowMeasure {
  const ChatApp& app;
  vesk_ui::TextRenderer& text;
  const vesk_ui::Theme& theme;
  const ListGeometry& geometry;
};

class ListRows {
 public:
  // Brings the rows to the view's messages and to what heights depend on. Rows among the
  // measured ones whose height may have changed are measured again; the others are estimated.
  void update(const RowMeasure& m);

  std::size_t size() const { return rows_.size(); }
  const ListRow& operator[](std::size_t row) const { return rows_[row]; }
  // The rows' heights and the day label's band above the first.
  double content_height() const { return kDayLabelBand + total_; }
  // Measures a row that was estimated (nothing for one measured); `shown`: its shaped text is
  // kept for drawing. Returns how much its height changed.
  double measure(const RowMeasure& m, std::size_t row, bool shown);
  // Every row from this one to the last is measured now.
  void measured_down_from(std::size_t row);
  // The row showing the message, if it is one.
  std::optional<std::size_t> row_of(std::span<const doc::ChatMessage> messages,
                                    std::string_view id) const;
  // The rows were brought to the view's messages as the view refresh left them: their index of
  // threads holds for the list as it is.
  bool describes(const ChatApp& app) const;
  // The replies of a message, when describes(app) (else none: the caller counts them itself);
  // none too for a message without replies.
  const ReplyThread* thread_of(const ChatApp& app, std::string_view id) const;
  // The parts of a row as measured (or estimated).
  MessageRow parts(const ChatApp& app, std::size_t row) const;

 private:
  // The versions of the view's messages: the refresh's, or found here by comparing with the
  // messages of the last update when the list was changed by someone else.
  bool versions_now(const ChatApp& app, std::vector<std::uint64_t>& out);
  void rebuild(const RowMeasure& m, std::vector<std::uint64_t> versions);
  void append(const RowMeasure& m, std::vector<std::uint64_t> versions);
  MessageRow parts_of(const ListRow& row, const doc::ChatMessage& message) const;
  void index_reply(std::span<const doc::ChatMessage> messages, std::uint32_t index);
  bool has_thread(std::string_view id) const;
  // How a row's text is sized: estimated, measured (shaped and let go, unless the text cache
  // has it), or measured and kept in the text cache for drawing.
  enum class Sizing { Estimate, Measure, MeasureAndKeep };
  // The row's height by its parts.
  void size_row(const RowMeasure& m, ListRow& row, Sizing sizing);
  // Measured when it was, or when it is among the rows measured from the newest up.
  Sizing sizing_of(const ListRow& row, std::size_t at) const;
  void set_height(ListRow& row, double height);

  std::vector<ListRow> rows_;
  std::vector<std::uint32_t> row_of_message_;  // kNoRow for replies
  std::vector<std::uint64_t> versions_;        // of the messages the rows were built from
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  std::unordered_map<std::string, ReplyThread, IdHash, std::equal_to<>> threads_;
  MessageIdIndex ids_;
  RowsKey key_;
  double total_ = 0;
  std::size_t measured_from_ = 0;
  std::optional<std::string> editing_;
  std::string edit_text_;

  // Whether the versions came from the view refresh, and its list generation they belong to.
  bool trusted_ = false;
  std::uint64_t generation_ = 0;
  const void* list_data_ = nullptr;
  std::size_t list_size_ = 0;
  std::string conversation_;
  // Messages as last seen, for a list the refresh did not leave (kept only then).
  std::vector<doc::ChatMessage> seen_;
  std::uint64_t next_version_ = 0;
};

// Every row as the rows hold it (measured or estimated), in order, each read as a MeasuredRow
// without its text. Valid while the rows and the view's messages stay as they were laid out.
class ListRowsView {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MeasuredRow;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = MeasuredRow;

    iterator() = default;
    iterator(const ListRowsView* view, std::size_t at) : view_(view), at_(at) {}
    MeasuredRow operator*() const { return (*view_)[at_]; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const ListRowsView* view_ = nullptr;
    std::size_t at_ = 0;
  };

  ListRowsView() = default;
  ListRowsView(const ChatApp& app, const ListRows& rows) : app_(&app), rows_(&rows) {}
  std::size_t size() const { return rows_ ? rows_->size() : 0; }
  bool empty() const { return size() == 0; }
  MeasuredRow operator[](std::size_t row) const;
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  const ChatApp* app_ = nullptr;
  const ListRows* rows_ = nullptr;
};

}  // namespace chat::app
