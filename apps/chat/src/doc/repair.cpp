/*
 * Moves attachment paths that start with kDemoScheme into the attachment's "blob" and removes
 * "path", but only where blob is missing or an empty string. The scan is bounded: at most 256
 * channel keys, 256 list entries in total across them, paths of at most 256 bytes, and 32 repairs
 * per call.
 */
#include "doc/repair.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/access.hpp"

namespace chat::doc {

namespace {

constexpr std::size_t kMaxChannelKeys = 256;
constexpr std::size_t kMaxEntries = 256;
constexpr std::size_t kMaxRepairs = 32;
constexpr std::size_t kMaxPathBytes = 256;
constexpr std::string_view kDemoScheme = "vesk-demo://";

// Only a missing or empty "blob" string makes a candidate; anything else is left alone.
bool blob_missing_or_empty(const crdt::Document& doc, const crdt::ObjId& attachment) {
  auto found = doc.get(attachment, "blob");
  if (!found) return true;
  const crdt::ScalarValue* scalar = found->first.scalar();
  // A blob holding an object rather than a scalar is left as it is.
  if (!scalar) return false;
  const auto* text = std::get_if<std::string>(&scalar->content);
  return text && text->empty();
}

std::optional<std::string> demo_path(const crdt::Document& doc, const crdt::ObjId& attachment) {
  auto path = doc_get_string(doc, attachment, "path");
  if (!path || path->size() > kMaxPathBytes) return std::nullopt;
  // A path shorter than the scheme compares unequal and is rejected.
  if (path->compare(0, kDemoScheme.size(), kDemoScheme) != 0) return std::nullopt;
  return path;
}

}  // namespace

void migrate_demo_attachment_paths(crdt::Document& doc) {
  auto messages = get_map(doc, crdt::ROOT, "messages");
  if (!messages) return;

  // Scan first: nothing is written while the key range is being walked.
  std::vector<std::pair<crdt::ObjId, std::string>> noted;
  std::size_t keys_seen = 0;
  std::size_t entries_seen = 0;
  for (std::string_view channel : doc.keys(*messages)) {
    // The post-increment breaks on the 257th key, so at most 256 lists are walked.
    if (keys_seen++ == kMaxChannelKeys) break;
    auto list = get_list(doc, *messages, channel);
    if (!list) continue;
    std::size_t length = doc.length(*list);
    for (std::size_t i = 0; i < length && entries_seen < kMaxEntries; ++i) {
      // Non-map entries and entries that do not qualify also count toward the shared limit.
      ++entries_seen;
      auto entry = doc.get(*list, i);
      if (!entry || entry->first.object_type() != crdt::ObjType::Map) continue;
      auto attachment = get_map(doc, entry->second, "attachment");
      if (!attachment || !blob_missing_or_empty(doc, *attachment)) continue;
      if (auto path = demo_path(doc, *attachment)) noted.emplace_back(*attachment, *path);
    }
    if (entries_seen >= kMaxEntries) break;
  }

  // Only the first 32 in scan order are written. The rest keep their empty blob and qualify again
  // on a later call, while repaired ones no longer do.
  if (noted.size() > kMaxRepairs) noted.resize(kMaxRepairs);
  for (const auto& [attachment, path] : noted) {
    put_or_stop(doc, attachment, "blob", path);
    remove_or_stop(doc, attachment, "path");
  }
}

}  // namespace chat::doc
