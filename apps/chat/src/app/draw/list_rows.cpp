/*
 * Keeps the message list's rows in step with the view's messages from frame to frame, so heights
 * are measured again only where something changed. update compares a key of width, scale,
 * renderer, metrics and mention colours, gets one version per message (from the view refresh, or
 * made here by comparing with the last list seen), then either appends rows at the bottom or
 * rebuilds, carrying over heights of rows whose message, group start, thread box and edit state
 * are unchanged. total_ stays the sum of row heights through set_height, and measured_from_ marks
 * where the rows measured from the newest up begin.
 */
#include "app/draw/list_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/chat_app.hpp"
#include "app/chat_view.hpp"
#include "app/draw/attachment_sizes.hpp"
#include "app/draw/mention_spans.hpp"
#include "app/draw/message_row.hpp"

namespace chat::app {
namespace {

// Marks a message with no row (a reply) in row_of_message_, and in rebuild a message with no row
// carried over.
constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
// More messages than this arriving at once are estimated, not measured one by one on arrival.
constexpr std::size_t kMeasuredOnArrival = 256;
// About how wide a character of message text is, for estimating where lines wrap.
constexpr double kEstimatedCharWidth = 7.2;

// Guesses one line, plus one per newline, plus how many whole widths the bytes fill at
// kEstimatedCharWidth each; for example 100 bytes without newlines at width 360 give 1 + floor(720
// / 360) = 3 lines. Empty text has no height, and the width is held at 1 or more so it never
// divides by zero.
double estimated_text_height(std::string_view text, double width, double line_height) {
  if (text.empty()) return 0;
  const double lines =
      1 + static_cast<double>(std::count(text.begin(), text.end(), '\n')) +
      std::floor(static_cast<double>(text.size()) * kEstimatedCharWidth / std::max(width, 1.0));
  return lines * line_height;
}

// Collects every field of RowsKey from the current geometry, theme, renderer and app; update
// compares it whole with key_, and any difference sizes every row again.
RowsKey current_key(const RowMeasure& m) {
  RowsKey key;
  key.text_width = m.geometry.text_width;
  key.scale = m.theme.theme_scale;
  key.renderer = m.text.revision();
  key.metrics = row_metrics(m.text, m.theme);
  key.line_height = m.text.line_height(15);
  key.local_id = m.app.local_person.id;
  key.aliases = m.app.self_aliases;
  key.presence_colors = m.app.presence_colors;
  key.window_bg = m.theme.window_bg;
  key.text_primary = m.theme.text_primary;
  return key;
}

}  // namespace

// Example: the same author at ts 1000 and 1300 is 300 apart and shares a group, at 1301 it does
// not; the order of the two times does not matter.
bool same_message_group(const doc::ChatMessage& before, const doc::ChatMessage& m) {
  // Far-apart times can overflow a plain difference; compare in unsigned arithmetic.
  const std::uint64_t gap =
      m.ts >= before.ts ? static_cast<std::uint64_t>(m.ts) - static_cast<std::uint64_t>(before.ts)
                        : static_cast<std::uint64_t>(before.ts) - static_cast<std::uint64_t>(m.ts);
  return before.author == m.author && gap <= static_cast<std::uint64_t>(kGroupGapSeconds);
}

// `at` is a row, mapped to its message through the row's index; the id lets drawing match the row
// against the revealed message.
MessageRow ListRows::parts(const ChatApp& app, std::size_t at) const {
  const ListRow& r = rows_[at];
  const doc::ChatMessage& m = app.view.messages[r.index];
  MessageRow row = parts_of(r, m);
  row.id = m.id;
  return row;
}

// Built from the row's cached text and attachment heights and from key_'s metrics, so it relies on
// update having stored the current key; of the message it reads only the reactions and the edited
// flag.
MessageRow ListRows::parts_of(const ListRow& r, const doc::ChatMessage& m) const {
  MessageRow row;
  row.first = r.first;
  row.editing = r.editing;
  row.text_h = r.text_h;
  row.attachment_h = r.attachment_h;
  if (r.editing) row.edit_h = 30 * key_.scale;
  if (r.first) row.header_h = key_.metrics.author_line;
  if (!m.reactions.empty()) {
    row.reaction_chip_h = key_.metrics.reaction_row;
    row.reactions_h = reactions_part_height(key_.metrics);
  }
  // The edited note is left out while the row is the edit box.
  if (m.edited && !r.editing) row.edited_h = key_.metrics.edited_line;
  if (r.thread) row.thread_h = 46 * key_.scale;
  return row;
}

// Moves total_ by the difference; a new row starts at 0, so its first sizing adds its whole
// height.
void ListRows::set_height(ListRow& row, double height) {
  total_ += height - row.height;
  row.height = height;
}

// An edit box and an empty text are measured whatever `sizing` asks, so such rows never count as
// estimated.
void ListRows::size_row(const RowMeasure& m, ListRow& row, Sizing sizing) {
  const doc::ChatMessage& msg = m.app.view.messages[row.index];
  const double w = m.geometry.text_width;
  row.attachment_h = msg.attachment ? attachment_block_height(*msg.attachment, w, key_.scale) : 0;
  // As measure_message_row measures the row; the edit box and an empty text cost nothing.
  if (row.editing) {
    // The edit box is sized by the text being typed, never under 19.
    row.text_h = std::max(m.text.height_of(m.app.edit_input.text(), 15, 0, w), 19.0);
    row.measured = true;
  } else if (msg.text.empty()) {
    row.text_h = 0;
    row.measured = true;
  } else if (sizing != Sizing::Estimate) {
    // MeasureAndKeep shapes through the renderer for drawing to reuse; Measure only asks for the
    // height. Text with mentions is measured as the same rich spans it is drawn with, so the
    // height matches the drawing.
    const bool keep = sizing == Sizing::MeasureAndKeep;
    if (msg.mentions.empty()) {
      row.text_h =
          keep ? m.text.shape(msg.text, 15, 0, w)->height() : m.text.height_of(msg.text, 15, 0, w);
    } else {
      const std::vector<vesk_ui::RichSpan> spans =
          mention_spans(msg.text, msg.mentions, m.theme, m.theme.window_bg, mention_people(m.app));
      row.text_h = keep ? shape_message_text(m.text, spans, w)->height()
                        : m.text.rich_height_of(spans, 15, w);
    }
    row.measured = true;
  } else {
    // Left unmeasured so measure or rebuild's pass can replace the guess later.
    row.text_h = estimated_text_height(msg.text, w, key_.line_height);
    row.measured = false;
  }
  set_height(row, message_row_height(parts_of(row, msg)));
}

bool ListRows::has_thread(std::string_view id) const {
  auto it = threads_.find(id);
  return it != threads_.end() && !it->second.replies.empty();
}

// The message must have a parent. The entry is created on the first reply; replies are pushed in
// the order calls come, which is the list's order in rebuild and append, and latest_ts is the
// largest ts among them.
void ListRows::index_reply(std::span<const doc::ChatMessage> messages, std::uint32_t index) {
  const doc::ChatMessage& m = messages[index];
  auto it = threads_.find(std::string_view(*m.parent));
  if (it == threads_.end()) it = threads_.emplace(*m.parent, ReplyThread{}).first;
  ReplyThread& t = it->second;
  t.latest_ts = t.replies.empty() ? m.ts : std::max(t.latest_ts, m.ts);
  t.replies.push_back(index);
}

// Returns whether the versions changed since the last update and fills `out` with one per message:
// the refresh's own versions when it can give its sources, otherwise numbers from next_version_
// found by matching each message against seen_.
bool ListRows::versions_now(const ChatApp& app, std::vector<std::uint64_t>& out) {
  const std::vector<doc::ChatMessage>& messages = app.view.messages;
  const ViewSources& src = app.view_sources;
  if (const auto sources = src.open_sources(messages)) {
    // Same generation, conversation, buffer address and size mean the list is the one the rows
    // were built from.
    const bool unchanged = trusted_ && generation_ == src.open_generation &&
                           conversation_ == src.open && list_data_ == messages.data() &&
                           list_size_ == messages.size();
    if (unchanged) return false;
    if (!trusted_) versions_.clear();  // numbers of another counter: nothing carries over
    trusted_ = true;
    // seen_ is needed only on the comparing path, so its memory is released.
    seen_.clear();
    seen_.shrink_to_fit();
    out.resize(sources->size());
    for (std::size_t i = 0; i < sources->size(); ++i) out[i] = (*sources)[i].version;
    return true;
  }
  // A list put together by someone else: what is unchanged is found by comparing.
  if (trusted_) {
    // Versions of the refresh cannot be compared with ones made here, so nothing carries over.
    versions_.clear();
    seen_.clear();
  }
  trusted_ = false;
  out.resize(messages.size());
  // j is just past the last matched old message; matches are looked for forward only, at most 64
  // ahead. Example: a message inserted at 5 finds no match and gets a new version, and the old
  // message now at 6 is found at 5.
  std::size_t j = 0;
  bool changed = messages.size() != seen_.size();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    std::size_t found = seen_.size();
    for (std::size_t k = j; k < seen_.size() && k < j + 64; ++k) {
      if (seen_[k] == messages[i]) {
        found = k;
        break;
      }
    }
    if (found < seen_.size() && found < versions_.size()) {
      out[i] = versions_[found];
      // A moved message counts as a change even when every message is matched.
      changed = changed || found != i;
      j = found + 1;
    } else {
      // A fresh number is above every earlier one, which rebuild relies on to tell new messages
      // from carried ones.
      out[i] = ++next_version_;
      changed = true;
    }
  }
  // Copied only when something changed; versions_ takes `out` in rebuild or append.
  if (changed) seen_ = messages;
  return changed;
}

// key_ is stored before any sizing since parts_of reads it, and editing_ before rows are built;
// the list's identity is recorded only after versions_now has compared against the previous one.
void ListRows::update(const RowMeasure& m) {
  const ChatApp& app = m.app;
  const std::vector<doc::ChatMessage>& messages = app.view.messages;
  RowsKey key = current_key(m);
  const bool key_changed = !(key == key_);
  if (key_changed) key_ = std::move(key);
  const std::optional<std::string>& editing = app.editing_message;
  // A change of the edit text counts too, since the edit box grows with it.
  const bool editing_changed =
      editing != editing_ || (editing && app.edit_input.text() != edit_text_);
  // Kept so the row that stops being the edit box can be found and sized again.
  const std::optional<std::string> editing_before = editing_;
  editing_ = editing;
  edit_text_ = editing ? app.edit_input.text() : std::string();

  std::vector<std::uint64_t> versions;
  const bool conversation_changed = conversation_ != app.view_sources.open;
  if (versions_now(app, versions)) {
    // Appended only when the old versions are a non-empty prefix of the new ones with the same
    // conversation and key; a removal, reorder or edit rebuilds.
    const bool appended = !conversation_changed && !key_changed &&
                          versions.size() >= versions_.size() && !versions_.empty() &&
                          std::equal(versions_.begin(), versions_.end(), versions.begin());
    // With versions_ emptied, rebuild matches no old version and carries no row over.
    if (conversation_changed || key_changed) versions_.clear();
    if (appended) {
      append(m, std::move(versions));
    } else {
      rebuild(m, std::move(versions));
    }
  } else if (key_changed) {
    // The list is the same but every height depends on the key: rows are sized again with
    // estimates, and measured_from_ at the end leaves measure_from_newest to measure what is
    // shown.
    for (ListRow& row : rows_) size_row(m, row, Sizing::Estimate);
    measured_from_ = rows_.size();
  }
  // Recorded for the next versions_now and for describes.
  conversation_ = app.view_sources.open;
  generation_ = app.view_sources.open_generation;
  list_data_ = messages.data();
  list_size_ = messages.size();
  // Both the old and the new edit rows are sized again with the sizing they would get anyway; an
  // id without a row is skipped.
  if (editing_changed) {
    // The row that stops being the edit box and the one that starts.
    const std::optional<std::string>* ids[] = {&editing_before, &editing_};
    for (const std::optional<std::string>* id : ids) {
      if (!*id) continue;
      const std::optional<std::size_t> at = row_of(messages, **id);
      if (!at) continue;
      ListRow& row = rows_[*at];
      row.editing = editing_ && messages[row.index].id == *editing_;
      size_row(m, row, sizing_of(row, *at));
    }
  }
}

void ListRows::rebuild(const RowMeasure& m, std::vector<std::uint64_t> versions) {
  const std::vector<doc::ChatMessage>& messages = m.app.view.messages;
  // The rows each unchanged message had: versions of unchanged messages keep their order, and
  // a message read anew has a version above every earlier one.
  const std::uint64_t newest_before =
      versions_.empty() ? 0 : *std::max_element(versions_.begin(), versions_.end());
  // The old rows and map are moved out so carried indices can still look them up.
  std::vector<ListRow> before = std::move(rows_);
  std::vector<std::uint32_t> before_row_of = std::move(row_of_message_);
  std::vector<std::uint32_t> carried(messages.size(), kNoRow);
  bool any_carried = false;
  // Worked case: old versions [1,2,3], new [1,3,4]. newest_before is 3; 1 matches old 0, 3 skips 2
  // and matches old 2, 4 is new. Matching moves forward only because unchanged messages keep their
  // order; a version not found further on stops carrying for the rest.
  for (std::size_t i = 0, j = 0; i < messages.size(); ++i) {
    if (versions[i] > newest_before) continue;
    while (j < versions_.size() && versions_[j] != versions[i]) ++j;
    if (j == versions_.size()) break;
    // The old message may have been a reply, whose entry is kNoRow, and then nothing is carried.
    if (j < before_row_of.size()) carried[i] = before_row_of[j];
    ++j;
    any_carried = true;
  }

  // Threads and the id index are rebuilt over the whole list first, since a row's thread flag
  // depends on every reply.
  threads_.clear();
  ids_.rebuild();
  for (std::uint32_t i = 0; i < messages.size(); ++i) {
    if (messages[i].parent) index_reply(messages, i);
  }
  rows_.clear();
  rows_.reserve(messages.size());
  row_of_message_.assign(messages.size(), kNoRow);
  total_ = 0;
  // Not carried over: measured now where among the measured rows.
  std::vector<std::uint8_t> fresh;
  fresh.reserve(messages.size());
  const doc::ChatMessage* last_top = nullptr;
  for (std::uint32_t i = 0; i < messages.size(); ++i) {
    const doc::ChatMessage& msg = messages[i];
    if (msg.parent) continue;
    ListRow row;
    row.index = i;
    // Groups are judged between top-level messages only; replies in between do not split them.
    row.first = !last_top || !same_message_group(*last_top, msg);
    row.thread = !threads_.empty() && has_thread(msg.id);
    row.editing = editing_ && msg.id == *editing_;
    last_top = &msg;
    const std::uint32_t had = carried[i];
    // Heights are reused only when group start, thread box and edit state match, since each
    // changes the row's parts; key_ is the same here because versions_ is cleared when it changes.
    const bool keep = had != kNoRow && had < before.size() && before[had].first == row.first &&
                      before[had].thread == row.thread && before[had].editing == row.editing;
    if (keep) {
      row.height = before[had].height;
      row.text_h = before[had].text_h;
      row.attachment_h = before[had].attachment_h;
      row.measured = before[had].measured;
      total_ += row.height;
    }
    row_of_message_[i] = static_cast<std::uint32_t>(rows_.size());
    rows_.push_back(row);
    fresh.push_back(keep ? 0 : 1);
  }
  versions_ = std::move(versions);
  // Rows measured before stay measured. From the newest up, rows that changed among the
  // measured ones are measured again, so that what was placed exactly still is; above the
  // first row kept unmeasured (or everywhere, with nothing kept) they are estimated.
  std::size_t k = rows_.size();
  // Walks up from the newest row while rows are new or measured, measuring new ones exactly, and
  // stops at the first kept row only estimated. Example: from the bottom new, measured,
  // kept-estimated in five rows gives measured_from_ 3. With nothing carried the walk does not
  // start.
  while (any_carried && k > 0 && (fresh[k - 1] || rows_[k - 1].measured)) {
    --k;
    if (fresh[k]) size_row(m, rows_[k], Sizing::Measure);
  }
  measured_from_ = k;
  // New rows above measured_from_ get estimates.
  for (std::size_t r = 0; r < k; ++r) {
    if (fresh[r]) size_row(m, rows_[r], Sizing::Estimate);
  }
}

void ListRows::append(const RowMeasure& m, std::vector<std::uint64_t> versions) {
  const std::vector<doc::ChatMessage>& messages = m.app.view.messages;
  // from is the old message count. Example: 300 new messages exceed kMeasuredOnArrival and are
  // estimated; 200 would be measured with their shaped text kept.
  const std::size_t from = versions_.size();
  // New messages come in at the bottom, where they are usually shown.
  const Sizing sizing =
      messages.size() - from <= kMeasuredOnArrival ? Sizing::MeasureAndKeep : Sizing::Estimate;
  versions_ = std::move(versions);
  ids_.add(messages, from);
  // Resized before the loop so row_of, which refuses a list of another size, can find parents
  // below.
  row_of_message_.resize(messages.size(), kNoRow);
  for (std::uint32_t i = static_cast<std::uint32_t>(from); i < messages.size(); ++i) {
    const doc::ChatMessage& msg = messages[i];
    if (msg.parent) {
      index_reply(messages, i);
      // Its parent now shows a thread box, if it did not.
      if (const std::optional<std::size_t> parent = row_of(messages, *msg.parent)) {
        ListRow& p = rows_[*parent];
        if (!p.thread) {
          p.thread = true;
          size_row(m, p, sizing_of(p, *parent));
        }
      }
      continue;
    }
    ListRow row;
    row.index = i;
    // A row starts a group unless the previous row's message has the same author within the gap.
    row.first = rows_.empty() || !same_message_group(messages[rows_.back().index], msg);
    // Replies indexed earlier count, so a reply listed before its parent still gives it a thread
    // box.
    row.thread = has_thread(msg.id);
    row.editing = editing_ && msg.id == *editing_;
    row_of_message_[i] = static_cast<std::uint32_t>(rows_.size());
    rows_.push_back(row);
    size_row(m, rows_.back(), sizing);
  }
  // Many at once are estimated: the rows to show are then measured from the newest up.
  if (sizing == Sizing::Estimate) measured_from_ = rows_.size();
}

// Example: with measured_from_ 40, an unmeasured row at 10 is estimated and one at 45 measured.
ListRows::Sizing ListRows::sizing_of(const ListRow& row, std::size_t at) const {
  return row.measured || at >= measured_from_ ? Sizing::Measure : Sizing::Estimate;
}

double ListRows::measure(const RowMeasure& m, std::size_t row, bool shown) {
  ListRow& r = rows_[row];
  if (r.measured) return 0;
  const double before = r.height;
  size_row(m, r, shown ? Sizing::MeasureAndKeep : Sizing::Measure);
  return r.height - before;
}

void ListRows::measured_down_from(std::size_t row) {
  measured_from_ = std::min(measured_from_, row);
}

// Nothing is found while row_of_message_ was built for a list of another size. If the id index
// points at a reply, every row is scanned for a top-level message with that id.
std::optional<std::size_t> ListRows::row_of(std::span<const doc::ChatMessage> messages,
                                            std::string_view id) const {
  if (messages.size() != row_of_message_.size()) return std::nullopt;
  if (const std::optional<std::size_t> at = ids_.find(messages, id)) {
    if (row_of_message_[*at] != kNoRow) return row_of_message_[*at];
  }
  // A reply shares its id with a later top-level message only in a damaged document.
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (messages[rows_[r].index].id == id) return r;
  }
  return std::nullopt;
}

// The same identity test as versions_now's unchanged check, plus that the refresh still gives its
// sources, so the thread index was built from this very list.
bool ListRows::describes(const ChatApp& app) const {
  const std::vector<doc::ChatMessage>& messages = app.view.messages;
  return trusted_ && generation_ == app.view_sources.open_generation &&
         conversation_ == app.view_sources.open && list_data_ == messages.data() &&
         list_size_ == messages.size() && app.view_sources.open_sources(messages).has_value();
}

const ReplyThread* ListRows::thread_of(const ChatApp& app, std::string_view id) const {
  if (!describes(app)) return nullptr;
  auto it = threads_.find(id);
  return it == threads_.end() ? nullptr : &it->second;
}

// Holds the row's parts, message index and height as kept, without shaped text.
MeasuredRow ListRowsView::operator[](std::size_t row) const {
  MeasuredRow measured;
  measured.row = rows_->parts(*app_, row);
  measured.index = (*rows_)[row].index;
  measured.height = (*rows_)[row].height;
  return measured;
}

}  // namespace chat::app
