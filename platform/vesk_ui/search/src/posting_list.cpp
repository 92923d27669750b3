/*
 * Keeps ascending 32-bit numbers as gaps from the previous one, seven bits a byte, with the top
 * bit marking that more bytes follow. PostingList keeps its count and largest value beside the
 * bytes, so adding above the end only appends, while any other change decodes, edits and re-codes
 * the whole list.
 */
#include "posting_list.hpp"

#include <algorithm>

namespace vesk_ui::search_detail {

std::string encode_gaps(std::span<const std::uint32_t> sorted) {
  std::string out;
  std::uint32_t previous = 0;
  for (std::uint32_t v : sorted) {
    // The first gap is the value itself; the input must be ascending, or the subtraction wraps.
    std::uint32_t gap = v - previous;
    previous = v;
    // Example: a gap of 300 becomes 0xAC then 0x02, that is 44 with the continuation bit, then 300
    // >> 7.
    while (gap >= 0x80) {
      out.push_back(static_cast<char>(gap | 0x80));
      gap >>= 7;
    }
    out.push_back(static_cast<char>(gap));
  }
  return out;
}

std::vector<std::uint32_t> decode_gaps(std::string_view bytes) {
  std::vector<std::uint32_t> out;
  std::uint32_t value = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::uint32_t gap = 0;
    int shift = 0;
    std::uint8_t byte = 0;
    do {
      byte = static_cast<std::uint8_t>(bytes[at++]);
      gap |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
      shift += 7;
    } while ((byte & 0x80) && at < bytes.size());
    value += gap;
    out.push_back(value);
  }
  return out;
}

void PostingList::append_gap(std::uint32_t gap) {
  while (gap >= 0x80) {
    bytes_.push_back(static_cast<std::uint8_t>(gap | 0x80));
    gap >>= 7;
  }
  bytes_.push_back(static_cast<std::uint8_t>(gap));
}

std::vector<std::uint32_t> PostingList::values() const {
  std::vector<std::uint32_t> out;
  out.reserve(count_);
  for_each([&](std::uint32_t v) { out.push_back(v); });
  return out;
}

void PostingList::assign(const std::vector<std::uint32_t>& values) {
  bytes_.clear();
  std::uint32_t previous = 0;
  for (std::uint32_t v : values) {
    append_gap(v - previous);
    previous = v;
  }
  count_ = static_cast<std::uint32_t>(values.size());
  last_ = previous;
  if (values.empty()) bytes_.shrink_to_fit();
}

void PostingList::insert(std::uint32_t value) {
  // for_each starts from zero, so the first number is stored as itself; a value equal to last_
  // falls through to the search below and is kept once.
  if (count_ == 0 || value > last_) {
    append_gap(count_ == 0 ? value : value - last_);
    last_ = value;
    ++count_;
    return;
  }
  // Example: adding 7 to {3, 10} decodes the list, inserts in place and re-codes it as the gaps 3,
  // 4, 3.
  std::vector<std::uint32_t> all = values();
  auto it = std::lower_bound(all.begin(), all.end(), value);
  if (it != all.end() && *it == value) return;
  all.insert(it, value);
  assign(all);
}

bool PostingList::erase(std::uint32_t value) {
  if (count_ == 0 || value > last_) return false;
  std::vector<std::uint32_t> all = values();
  auto it = std::lower_bound(all.begin(), all.end(), value);
  if (it == all.end() || *it != value) return false;
  all.erase(it);
  assign(all);
  return true;
}

}  // namespace vesk_ui::search_detail
