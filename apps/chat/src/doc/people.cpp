/*
 * Keeps person records as maps under users/<id> and composer drafts as text objects under
 * drafts/<key>. put_person compares each field with the stored one and writes only the
 * differences, while seed_person writes all four fields unconditionally. Draft writes go through
 * draft_text_object, which creates the drafts map and the text object on first use; draft_text
 * only reads.
 */
#include "doc/people.hpp"

#include "doc/access.hpp"
#include "doc/readers.hpp"

namespace chat::doc {

namespace {

// Creates the users map and the person's map when missing, so both writers work on an id never
// seen before.
crdt::ObjId person_map(crdt::Document& doc, std::string_view id) {
  return ensure_map(doc, ensure_map(doc, crdt::ROOT, "users"), id);
}

}  // namespace

bool put_person(crdt::Document& doc, std::string_view id, std::string_view name,
                std::string_view initials, std::int64_t color_idx, PresenceStatus status) {
  crdt::ObjId p = person_map(doc, id);
  bool wrote = false;
  auto put_string_if_changed = [&](std::string_view key, std::string_view value) {
    if (string_or_empty(doc, p, key) == value) return;
    put_or_stop(doc, p, key, value);
    wrote = true;
  };
  put_string_if_changed("name", name);
  put_string_if_changed("initials", initials);
  if (i64_or_zero(doc, p, "color_idx") != color_idx) {
    put_or_stop(doc, p, "color_idx", color_idx);
    wrote = true;
  }
  put_string_if_changed("status", status_text(status));
  return wrote;
}

void seed_person(crdt::Document& doc, std::string_view id, std::string_view name,
                 std::string_view initials, std::int64_t color_idx, PresenceStatus status) {
  crdt::ObjId p = person_map(doc, id);
  put_or_stop(doc, p, "name", name);
  put_or_stop(doc, p, "initials", initials);
  put_or_stop(doc, p, "color_idx", color_idx);
  put_or_stop(doc, p, "status", status_text(status));
}

// Reading never creates anything: a missing drafts map or key gives an empty string.
std::string draft_text(const crdt::Document& doc, std::string_view key) {
  auto drafts = get_map(doc, crdt::ROOT, "drafts");
  if (!drafts) return {};
  return doc_get_text(doc, *drafts, key).value_or(std::string());
}

crdt::ObjId draft_text_object(crdt::Document& doc, std::string_view key) {
  return ensure_text(doc, ensure_map(doc, crdt::ROOT, "drafts"), key);
}

void set_draft_text(crdt::Document& doc, std::string_view key, std::string_view text) {
  if (!crdt::valid_text(text)) return;  // a draft the document cannot hold stays as it was
  set_text_or_stop(doc, draft_text_object(doc, key), text);
}

void clear_draft(crdt::Document& doc, std::string_view key) {
  // Clearing creates the draft object when it is missing, unlike draft_text.
  set_text_or_stop(doc, draft_text_object(doc, key), "");
}

}  // namespace chat::doc
