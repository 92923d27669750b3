/*
 * Parses a small subset of Fluent message syntax into sorted key/value maps and serves lookups by
 * locale. Each line is a continuation (a leading space while a message is open), a blank, a
 * comment, or "identifier = value"; anything else is skipped. The catalog merges parsed messages
 * per locale and raises a revision counter on each resource added or locale changed, so callers
 * can tell when shown text may differ. A missing translation shows its key.
 */
#include "vesk_ui/catalog.hpp"

#include <optional>

#include <text_bytes/ascii.hpp>

namespace vesk_ui {

namespace {

bool is_identifier_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_identifier_char(char c) {
  return is_identifier_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::map<std::string, std::string, std::less<>> parse_fluent_messages(std::string_view source) {
  std::map<std::string, std::string, std::less<>> out;
  std::optional<std::string> key;
  std::string value;
  // Called before each new header or comment line and once at end of input, so the open message is
  // stored before the next one starts.
  auto finish = [&] {
    // A message needs a value; "key =" alone is junk.
    if (key && !value.empty()) out.insert_or_assign(*key, value);
    key.reset();
    value.clear();
  };

  while (!source.empty()) {
    std::size_t eol = source.find('\n');
    std::string_view line = source.substr(0, eol);
    source = eol == std::string_view::npos ? std::string_view{} : source.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // Only a space-led line continues a value; "a = x" followed by "  y" gives "x\ny".
    if (!line.empty() && line.front() == ' ' && key) {
      std::string_view more = text_bytes::trim_ascii_space(line);
      if (!more.empty()) {
        if (!value.empty()) value += '\n';
        value += more;
      }
      continue;
    }
    if (text_bytes::trim_ascii_space(line).empty())
      continue;  // blank lines may sit inside a multiline value
    finish();
    if (line.front() == '#') continue;
    // A tab-indented line is not a continuation: it has already ended the open message and is
    // skipped here.
    if (!is_identifier_start(line.front())) continue;
    std::size_t i = 1;
    while (i < line.size() && is_identifier_char(line[i])) ++i;
    std::string_view name = line.substr(0, i);
    std::string_view rest = text_bytes::trim_ascii_space(line.substr(i));
    if (rest.empty() || rest.front() != '=') continue;
    key = std::string(name);
    value = std::string(text_bytes::trim_ascii_space(rest.substr(1)));
  }
  finish();
  return out;
}

void EmbeddedCatalog::add_resource(const std::string& locale, std::string_view fluent_source) {
  auto& messages = resources_[locale];
  // Later resources override earlier keys for the same locale; the revision rises even if nothing
  // changed.
  for (auto& [k, v] : parse_fluent_messages(fluent_source)) messages.insert_or_assign(k, v);
  ++revision_;
}

void EmbeddedCatalog::set_locale(std::string locale) {
  if (locale == locale_) return;
  locale_ = std::move(locale);
  ++revision_;
}

std::string EmbeddedCatalog::t(std::string_view key) const {
  return t_in(locale_, key);
}

std::string EmbeddedCatalog::t_in(std::string_view locale, std::string_view key) const {
  auto res = resources_.find(locale);
  if (res != resources_.end()) {
    auto it = res->second.find(key);
    if (it != res->second.end()) return it->second;
  }
  // An unknown locale or key shows the key itself.
  return std::string(key);
}

}  // namespace vesk_ui
