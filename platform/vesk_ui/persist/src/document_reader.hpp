#pragma once
// Reading a document file that may be damaged: every part that checks out is read, whatever
// lies between; changes whose dependencies were in a damaged part wait in the document until
// those arrive (from a peer).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crdt/document.hpp"

namespace vesk_ui::persist {

struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

struct ReadDocument {
  std::unique_ptr<crdt::Document> document;  // never null
  // Parts that could not be read, in file order; a torn tail is not among them.
  std::vector<ByteRange> damaged;
  // Where a last frame cut short by a crash begins.
  std::optional<std::uint64_t> torn_from;
  // End of the last part that was read.
  std::uint64_t good_end = 0;
  // Whether any part was read as the document: if not, the file is no document at all.
  bool read_anything = false;
  // Why the first damaged part could not be read.
  std::string first_problem;

  // Damage only after everything that was read: cutting the file at good_end repairs it.
  bool damaged_only_at_the_end() const;
};

ReadDocument read_document(std::span<const std::uint8_t> bytes);

}  // namespace vesk_ui::persist
