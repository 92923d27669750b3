#pragma once
// A draft of words, a few emoji and accented letters and now and then a line feed, as people
// type them: the long text the composer benchmarks edit.

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench {

// At most `size` bytes, cut where a character starts.
inline std::string draft_of(std::size_t size) {
  const std::vector<std::string> words = {"deploy", "the",  "build",  "passed", "review",
                                          "later",  "🙂", "thanks", "ship",   "it",
                                          "today",  "café", "notes",  "call",   "agenda"};
  std::mt19937 random(3);
  std::string text;
  while (text.size() < size) {
    text += words[random() % words.size()];
    text += random() % 40 == 0 ? "\n" : " ";
  }
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  text.resize(size);
  return text;
}

}  // namespace bench
