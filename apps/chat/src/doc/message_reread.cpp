#include "doc/message_reread.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "doc/access.hpp"
#include "doc/message_readers.hpp"

namespace chat::doc {
namespace {

// The walk over the list's message maps. Records are kept or decoded in place as long as the
// maps come in the order the records were read from; from the first map out of that order on
// (a message removed or put between others) the rest is put together anew.
class Reread {
 public:
  Reread(const crdt::Document& doc, std::string_view channel, std::vector<ChatMessage>& records,
         std::vector<MessageSource>& sources, std::uint64_t& next_version, RereadObserver& observer)
      : doc_(doc),
        channel_(channel),
        records_(records),
        sources_(sources),
        next_version_(next_version),
        observer_(observer) {}

  void visit(const crdt::ValueView& map) {
    const MessageSource seen{*map.object_number(), doc_.change_stamp(map), 0};
    if (!out_of_order_) {
      if (at_ < sources_.size() && sources_[at_].map == seen.map) {
        if (sources_[at_].stamp != seen.stamp) {
          observer_.dropping(records_[at_]);
          records_[at_].clear();
          read_into(map, seen, records_[at_], sources_[at_]);
          result_.changed = true;
          only_appended_ = false;
        }
        ++at_;
        return;
      }
      if (at_ == sources_.size()) {
        records_.emplace_back();
        sources_.emplace_back();
        read_into(map, seen, records_.back(), sources_.back());
        ++at_;
        result_.changed = true;
        return;
      }
      begin_out_of_order();
    }
    auto old = old_index_.find(seen.map);
    if (old != old_index_.end() && !taken_[old->second]) {
      const std::size_t i = old->second;
      taken_[i] = true;
      if (old_sources_[i].stamp == seen.stamp) {
        records_.push_back(std::move(old_records_[i]));
        sources_.push_back(old_sources_[i]);
        return;
      }
    }
    records_.emplace_back();
    sources_.emplace_back();
    read_into(map, seen, records_.back(), sources_.back());
  }

  RereadResult finish() {
    if (out_of_order_) {
      for (std::size_t i = 0; i < old_records_.size(); ++i) {
        if (!taken_[i]) observer_.dropping(old_records_[i]);
      }
      // Records moved over or read again came out of order: more than additions.
      only_appended_ = false;
      result_.changed = true;
    } else if (at_ < records_.size()) {
      for (std::size_t i = at_; i < records_.size(); ++i) observer_.dropping(records_[i]);
      records_.resize(at_);
      sources_.resize(at_);
      result_.changed = true;
      only_appended_ = false;
    }
    result_.appended = result_.changed && only_appended_;
    return result_;
  }

 private:
  void read_into(const crdt::ValueView& map, const MessageSource& seen, ChatMessage& record,
                 MessageSource& source) {
    decode_message_into(doc_, map, channel_, record);
    source = seen;
    source.version = ++next_version_;
    observer_.read(record);
  }

  // The records from `at_` on become the old ones, found again by their map.
  void begin_out_of_order() {
    out_of_order_ = true;
    old_records_.assign(
        std::make_move_iterator(records_.begin() + static_cast<std::ptrdiff_t>(at_)),
        std::make_move_iterator(records_.end()));
    old_sources_.assign(sources_.begin() + static_cast<std::ptrdiff_t>(at_), sources_.end());
    records_.resize(at_);
    sources_.resize(at_);
    taken_.assign(old_records_.size(), false);
    old_index_.reserve(old_sources_.size());
    // The first of two records from one map (never made by the writers) is the one found.
    for (std::size_t i = old_sources_.size(); i-- > 0;) old_index_[old_sources_[i].map] = i;
  }

  const crdt::Document& doc_;
  std::string_view channel_;
  std::vector<ChatMessage>& records_;
  std::vector<MessageSource>& sources_;
  std::uint64_t& next_version_;
  RereadObserver& observer_;
  std::size_t at_ = 0;
  bool out_of_order_ = false;
  bool only_appended_ = true;
  RereadResult result_;
  std::vector<ChatMessage> old_records_;
  std::vector<MessageSource> old_sources_;
  std::vector<bool> taken_;
  std::unordered_map<std::uint32_t, std::size_t> old_index_;
};

// The record read from map `map`, found by its number: records appended in the order their
// maps were made are sorted by it. None when not found so.
std::optional<std::size_t> record_of(const std::vector<MessageSource>& sources, std::uint32_t map) {
  auto it = std::lower_bound(sources.begin(), sources.end(), map,
                             [](const MessageSource& s, std::uint32_t m) { return s.map < m; });
  if (it == sources.end() || it->map != map) return std::nullopt;
  return static_cast<std::size_t>(it - sources.begin());
}

// The reread from what was written: only the maps written are read again, and messages added
// after the last are read. False (nothing changed) when the writes do not allow it: then every
// element is looked at instead.
bool reread_written(const crdt::Document& doc, const crdt::ObjId& list, std::string_view channel,
                    std::vector<ChatMessage>& records, std::vector<MessageSource>& sources,
                    std::uint64_t& next_version, RereadObserver& observer,
                    const MessageWrites::List& writes, RereadResult& result) {
  std::vector<std::pair<std::size_t, std::uint32_t>> written;  // records whose maps were written
  std::vector<std::uint32_t> added;                            // maps that are no record's
  for (std::uint32_t map : writes.maps) {
    if (const std::optional<std::size_t> at = record_of(sources, map)) {
      written.emplace_back(*at, map);
    } else {
      added.push_back(map);
    }
  }
  const std::size_t before = records.size();
  const std::size_t now = doc.length(list);
  // Without changes to the elements nothing is added; with them, only additions after the last
  // record are read here, all of them maps written since.
  if (writes.elements ? now != before + added.size() : !added.empty() || now != before) {
    return false;
  }
  bool after_last = true;
  const std::unordered_set<std::uint32_t> added_maps(added.begin(), added.end());
  doc.for_each_element_in(list, before, added.size(), [&](std::size_t, const crdt::ValueView& v) {
    after_last = after_last && v.object_type() == crdt::ObjType::Map &&
                 added_maps.contains(*v.object_number());
  });
  if (!after_last) return false;
  // The maps of the written records are checked where they stand before anything is read.
  bool in_place = true;
  for (const auto& [at, map] : written) {
    doc.for_each_element_in(list, at, 1, [&](std::size_t, const crdt::ValueView& v) {
      in_place = in_place && v.object_number() == map;
    });
  }
  if (!in_place) return false;

  const auto read = [&](const crdt::ValueView& map, ChatMessage& record, MessageSource& source) {
    decode_message_into(doc, map, channel, record);
    source = {*map.object_number(), doc.change_stamp(map), ++next_version};
    observer.read(record);
  };
  for (const auto& [at, map] : written) {
    doc.for_each_element_in(list, at, 1, [&](std::size_t, const crdt::ValueView& v) {
      if (doc.change_stamp(v) == sources[at].stamp) return;
      observer.dropping(records[at]);
      records[at].clear();
      read(v, records[at], sources[at]);
      result.changed = true;
    });
  }
  const bool rewritten = result.changed;
  doc.for_each_element_in(list, before, added.size(), [&](std::size_t, const crdt::ValueView& v) {
    records.emplace_back();
    sources.emplace_back();
    read(v, records.back(), sources.back());
    result.changed = true;
  });
  result.appended = result.changed && !rewritten;
  return true;
}

}  // namespace

std::optional<MessageWrites> MessageWrites::since(const crdt::Document& doc, std::uint64_t stamp) {
  std::optional<std::vector<crdt::ObjId>> written = doc.objects_written_since(stamp);
  if (!written) return std::nullopt;
  MessageWrites out;
  const std::optional<crdt::ObjId> messages = get_map(doc, crdt::ROOT, "messages");
  if (!messages) return out;
  // Each map once, in the order first written; a large merge writes many.
  std::unordered_map<std::uint32_t, std::unordered_set<std::uint32_t>> listed;
  for (const crdt::ObjId& object : *written) {
    // Up from the object written to the list under "messages" holding it, and the element of
    // that list it lies in.
    std::optional<crdt::ObjId> below;
    crdt::ObjId at = object;
    while (std::optional<crdt::ObjId> holder = doc.holder(at)) {
      if (*holder == *messages) {
        List& list = out.lists_[*doc.object_number(at)];
        if (!below) {
          list.elements = true;
        } else if (const std::uint32_t map = *doc.object_number(*below);
                   listed[*doc.object_number(at)].insert(map).second) {
          list.maps.push_back(map);
        }
        break;
      }
      below = at;
      at = *holder;
    }
  }
  return out;
}

const MessageWrites::List* MessageWrites::of(const crdt::Document& doc,
                                             std::string_view channel) const {
  const std::optional<crdt::ObjId> list = message_list(doc, channel);
  if (!list) return nullptr;
  auto it = lists_.find(*doc.object_number(*list));
  return it == lists_.end() ? nullptr : &it->second;
}

RereadResult reread_messages(const crdt::Document& doc, std::string_view channel,
                             std::vector<ChatMessage>& records, std::vector<MessageSource>& sources,
                             std::uint64_t& next_version, RereadObserver& observer,
                             const MessageWrites::List* writes) {
  if (sources.size() != records.size()) {
    // Records that were not read here: every one is read again.
    for (const ChatMessage& r : records) observer.dropping(r);
    records.clear();
    sources.clear();
  }
  const std::optional<crdt::ObjId> list = message_list(doc, channel);
  if (writes && list && !sources.empty()) {
    RereadResult result;
    if (reread_written(doc, *list, channel, records, sources, next_version, observer, *writes,
                       result)) {
      return result;
    }
  }
  Reread reread(doc, channel, records, sources, next_version, observer);
  if (list) {
    // A first read decodes every map: fetching ahead pays then, not when most are kept.
    const crdt::ReadAhead ahead =
        sources.empty() ? crdt::ReadAhead::Records : crdt::ReadAhead::None;
    doc.for_each_element(
        *list,
        [&](std::size_t, const crdt::ValueView& entry) {
          if (entry.object_type() == crdt::ObjType::Map) reread.visit(entry);
        },
        ahead);
  }
  return reread.finish();
}

}  // namespace chat::doc
