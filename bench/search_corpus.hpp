#pragma once
// A reproducible chat corpus for the search benchmarks: messages of 1 to 24 words drawn with a
// Zipf law from a vocabulary of made-up words, a few accented ones and emoji, with now and then
// a number or ticket code (the rare words a real conversation is full of). Same seed, same
// corpus, on every machine.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace search_bench {

struct CorpusMessage {
  std::string id;  // "m_" and 32 hexadecimal digits
  std::string author;
  std::string channel;
  std::int64_t ts = 0;
  std::string text;
};

inline std::vector<std::string> vocabulary(std::size_t size, std::mt19937_64& random) {
  static const char* const kOnsets[] = {"b", "c",  "d",  "f",  "g",  "h",  "j",  "k",
                                        "l", "m",  "n",  "p",  "r",  "s",  "t",  "v",
                                        "w", "st", "tr", "sh", "ch", "pl", "gr", "br"};
  static const char* const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ee", "ou"};
  static const char* const kCodas[] = {"", "", "n", "r", "s", "t", "ck", "ng", "ll"};
  static const char* const kSpecial[] = {"café",       "déjà",       "naïve",        "über",
                                         "señor",      "façade",     "crème",        "Straße",
                                         "São",        "Zürich",     "résumé",       "jalapeño",
                                         "\U0001F44D", "\U0001F389", "\u2764\uFE0F", "\U0001F525",
                                         "\U0001F680", "\U0001F440", "東京",         "привет"};
  std::vector<std::string> words;
  for (const char* special : kSpecial) words.emplace_back(special);
  while (words.size() < size) {
    std::string word;
    int syllables = 1 + static_cast<int>(random() % 3);
    for (int s = 0; s < syllables; ++s) {
      word += kOnsets[random() % std::size(kOnsets)];
      word += kVowels[random() % std::size(kVowels)];
      word += kCodas[random() % std::size(kCodas)];
    }
    words.push_back(std::move(word));
  }
  // Common words first: the specials land at every rank of the Zipf law.
  std::shuffle(words.begin(), words.end(), random);
  return words;
}

inline std::string hex_id(std::mt19937_64& random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "m_";
  for (int i = 0; i < 32; ++i) id.push_back(kHex[random() % 16]);
  return id;
}

inline std::vector<CorpusMessage> corpus(std::size_t count, std::uint64_t seed = 42) {
  std::mt19937_64 random(seed);
  std::vector<std::string> words = vocabulary(5000, random);
  std::vector<double> weights;
  for (std::size_t rank = 0; rank < words.size(); ++rank) weights.push_back(1.0 / (rank + 1.0));
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::geometric_distribution<int> length(0.11);

  std::vector<CorpusMessage> messages;
  messages.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    CorpusMessage m;
    m.id = hex_id(random);
    m.author = "u_" + std::to_string(random() % 50);
    m.channel = "c_" + std::to_string(random() % 40);
    m.ts = 1782400000 + static_cast<std::int64_t>(i) * 30;
    int n = 1 + std::min(length(random), 23);
    for (int w = 0; w < n; ++w) {
      if (w > 0) m.text += random() % 9 == 0 ? ", " : " ";
      std::string word = words[pick(random)];
      if (w == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
      m.text += word;
    }
    if (random() % 10 == 0) m.text += " #" + std::to_string(random() % 100000);
    m.text += random() % 4 == 0 ? "!" : ".";
    messages.push_back(std::move(m));
  }
  return messages;
}

// Queries a person types: whole words, beginnings and middles of words, two words, other case
// and accents, emoji and words that are in no message.
inline std::vector<std::string> queries(const std::vector<CorpusMessage>& messages,
                                        std::size_t count, std::uint64_t seed = 7) {
  std::mt19937_64 random(seed);
  std::vector<std::string> out;
  static const char* const kFixed[] = {"cafe",   "CAFÉ",   "deja vu", "strasse", "\U0001F389",
                                       "\u2764", "zzzzqq", "east",    "to",      "a"};
  for (const char* q : kFixed) out.emplace_back(q);
  while (out.size() < count) {
    const std::string& text = messages[random() % messages.size()].text;
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
      if (c == ' ' || c == ',' || c == '.' || c == '!') {
        if (word.size() >= 3) words.push_back(word);
        word.clear();
      } else {
        word.push_back(c);
      }
    }
    if (word.size() >= 3) words.push_back(word);
    if (words.empty()) continue;
    const std::string& w = words[random() % words.size()];
    switch (random() % 4) {
      case 0:
        out.push_back(w);
        break;
      case 1:
        out.push_back(w.substr(0, 2 + random() % (w.size() - 1)));
        break;
      case 2:
        out.push_back(w.substr(1, std::min<std::size_t>(4, w.size() - 1)));
        break;
      default:
        out.push_back(w + " " + words[random() % words.size()].substr(0, 3));
        break;
    }
  }
  return out;
}

}  // namespace search_bench
