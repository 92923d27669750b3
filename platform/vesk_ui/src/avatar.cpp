#include "vesk_ui/avatar.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include <text_bytes/utf8.hpp>

namespace vesk_ui {
namespace {

// Below this radius an avatar shows one letter.
constexpr double kOneLetterRadius = 11;

// The text up to the end of its first code point (a broken sequence counts as one byte).
std::string_view first_code_point(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
  (void)c;
  return text.substr(0, static_cast<std::size_t>(i));
}

}  // namespace

std::string Avatar::initials_for_name(std::string_view name) {
  // First letter of each word; a word starts after whitespace or punctuation.
  std::vector<UChar32> firsts;
  bool in_word = false;
  int32_t i = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  int32_t n = static_cast<int32_t>(name.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
      in_word = false;
      continue;
    }
    if (u_isalpha(c) || u_isdigit(c)) {
      if (!in_word && u_isalpha(c)) firsts.push_back(c);
      in_word = true;
    } else if (u_isspace(c) || u_ispunct(c)) {
      in_word = false;
    }
  }
  std::string out;
  if (firsts.empty()) return out;
  text_bytes::append_utf8(out, static_cast<char32_t>(u_toupper(firsts.front())));
  if (firsts.size() > 1)
    text_bytes::append_utf8(out, static_cast<char32_t>(u_toupper(firsts.back())));
  return out;
}

void Avatar::draw_at(Painter& painter, const Rect& square, std::string_view initials, Color fill) {
  if (square.is_empty()) return;
  double radius = std::min(square.width(), square.height()) / 2;
  Point c = square.center();
  painter.scene.fill(painter.transform, Path::circle(c.x, c.y, radius), fill);
  if (initials.empty()) return;
  double size = std::max(1.0, radius * 0.82);
  // Two letters in a small disc blur into one mark: a small avatar shows the first, larger.
  if (radius < kOneLetterRadius) {
    initials = first_code_point(initials);
    size = radius * 1.05;
  }
  auto layout = painter.text.shape(initials, size, 2);
  Color ink =
      contrast_ratio(Color{1, 1, 1, 1}, fill) >= contrast_ratio(Color{0.1f, 0.1f, 0.12f, 1}, fill)
          ? Color{1, 1, 1, 1}
          : Color{0.1f, 0.1f, 0.12f, 1};
  painter.text.draw(painter.scene, painter.transform, *layout,
                    {c.x - layout->width() / 2, c.y - layout->height() / 2}, ink);
}

}  // namespace vesk_ui
