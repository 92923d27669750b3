/*
 * Splits message text into rich-text runs with each valid mention as a run of its own. Mentions
 * are sorted by start, those that overlap, run past the text, are empty or cut a UTF-8 character
 * are skipped, and the text between runs becomes plain runs. A mention's colour comes from
 * presence when given, else from the user id, and the reader's own mentions also get a background.
 */
#include "app/draw/mention_spans.hpp"

#include <algorithm>
#include <string>

#include <vesk_ui/presence.hpp>

#include "app/draw/color_math.hpp"

namespace chat::app {

namespace {

// UTF-8 continuation bytes have top bits 10, so a position at one would split a character; index
// must not exceed the size.
bool is_char_boundary(std::string_view text, std::uint64_t index) {
  if (index == 0 || index == text.size()) return true;
  return (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

vesk_ui::RichSpan plain(std::string_view text) {
  return {std::string(text), {}, {}, {}};
}

}  // namespace

vesk_ui::Color person_color(const MentionPeople& people, std::string_view user) {
  if (people.presence_color) {
    if (std::optional<vesk_ui::Color> c = people.presence_color(user)) return *c;
  }
  return vesk_ui::presence::user_color(user);
}

std::vector<vesk_ui::RichSpan> mention_spans(std::string_view text,
                                             std::vector<MentionRef> mentions,
                                             const vesk_ui::Theme& theme, vesk_ui::Color message_bg,
                                             const MentionPeople& people) {
  // A stable sort keeps mentions with equal starts in record order, so the first of them wins.
  std::stable_sort(mentions.begin(), mentions.end(),
                   [](const MentionRef& a, const MentionRef& b) { return a.start < b.start; });
  std::vector<vesk_ui::RichSpan> spans;
  std::uint64_t cursor = 0;  // end of the last accepted mention
  for (const MentionRef& m : mentions) {
    // len is compared with the room left instead of adding start + len, which could overflow.
    // Example: in an 8-byte text, start 5 with len 10 is skipped since 10 > 3.
    if (m.start < cursor || m.start > text.size() || m.len > text.size() - m.start) continue;
    std::uint64_t end = m.start + m.len;
    if (m.len == 0 || !is_char_boundary(text, m.start) || !is_char_boundary(text, end)) continue;
    // Example: "hi @ann!" with a mention at 3 of length 4 gives "hi ", "@ann", "!".
    if (m.start > cursor) spans.push_back(plain(text.substr(cursor, m.start - cursor)));

    vesk_ui::RichSpan run = plain(text.substr(m.start, m.len));
    vesk_ui::Color colour = person_color(people, m.user);
    // The reader's own mention gets a background mixed from the message background and the
    // person's colour, with text_primary run through ensure_contrast on it; others get the
    // person's colour through ensure_contrast on the message background.
    if (people.is_local_user && people.is_local_user(m.user)) {
      vesk_ui::Color bg =
          raise_contrast(mix_color(message_bg, colour, 0.78), colour, message_bg, 3.0);
      run.background = bg;
      run.color = ensure_contrast(theme.text_primary, bg, theme.text_primary, 4.5);
    } else {
      run.color = ensure_contrast(colour, message_bg, theme.text_primary, 4.5);
    }
    spans.push_back(std::move(run));
    cursor = end;
  }
  // Empty text without mentions yields no runs.
  if (cursor < text.size()) spans.push_back(plain(text.substr(cursor)));
  return spans;
}

// The 15 px size must match what size_row measures rich text at.
std::shared_ptr<const vesk_ui::RichTextLayout> shape_message_text(
    vesk_ui::TextRenderer& renderer, const std::vector<vesk_ui::RichSpan>& spans, double width) {
  return renderer.shape_rich(spans, 15.0, width);
}

}  // namespace chat::app
