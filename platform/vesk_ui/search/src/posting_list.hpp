#pragma once
// A sorted set of 32-bit numbers (the entries of a word, the words of a gram) kept as the gaps
// between them, each in as few bytes as it needs: most gaps of a large catalog fit one or two
// bytes, where plain numbers would take four.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_ui::search_detail {

// The same coding for a list kept elsewhere (an entry's words, in the entry's bytes).
std::string encode_gaps(std::span<const std::uint32_t> sorted);
std::vector<std::uint32_t> decode_gaps(std::string_view bytes);

class PostingList {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t capacity_bytes() const { return bytes_.capacity(); }

  // Adding above the largest number appends; anywhere else re-codes the list.
  void insert(std::uint32_t value);
  // True when the number was there.
  bool erase(std::uint32_t value);

  // Calls f(number) in ascending order.
  template <class F>
  void for_each(F&& f) const {
    std::uint32_t value = 0;
    std::size_t at = 0;
    while (at < bytes_.size()) {
      value += read_gap(at);
      f(value);
    }
  }

  std::vector<std::uint32_t> values() const;

 private:
  std::uint32_t read_gap(std::size_t& at) const {
    std::uint32_t gap = 0;
    int shift = 0;
    std::uint8_t byte = 0;
    do {
      byte = bytes_[at++];
      gap |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
      shift += 7;
    } while (byte & 0x80);
    return gap;
  }
  void append_gap(std::uint32_t gap);
  void assign(const std::vector<std::uint32_t>& values);

  std::vector<std::uint8_t> bytes_;
  std::uint32_t count_ = 0;
  std::uint32_t last_ = 0;
};

}  // namespace vesk_ui::search_detail
