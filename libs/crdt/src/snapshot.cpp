// The document state as saved beside the history, so that loading builds objects, entries
// and items directly instead of replaying every op.
//
//   [the actor table, written apart] max op | objects other than the root (count; type, id
//   each) | contents length (5-byte LEB128) | the root's content, then each object's content
//   in that order | map keys (count, prefixed strings; numbered in order of first use).
//   id: actor number, then the counter as a signed difference from the previous id's (the
//   object table and the contents are two separate chains).
//   map content: entry count; key number and values each.
//   sequence content: element count; when not zero, columns actor (RLE), counter (delta),
//   visible, complex (booleans), characters of the plain visible elements (UTF-8), then
//   the values of each complex element.
//   values: count; id, kind (0 scalar, 1 + ObjType) and for a scalar its metadata word and
//   raw bytes.
// A plain element is a character of a text that holds the character its insert put there and
// nothing else: a character of a run.
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "byte_io.hpp"
#include "columns.hpp"
#include "doc_impl.hpp"

namespace crdt {

using detail::ByteReader;
using detail::Entry;
using detail::Item;
using detail::Kind;
using detail::Leaf;
using detail::Object;
using detail::OpId;
using detail::Slot;
using detail::Val;
using detail::ValueOp;

namespace {

class StateWriter {
 public:
  StateWriter(std::vector<std::uint8_t>& out, const detail::StringArena& arena)
      : out_(out), arena_(arena) {}

  void id(OpId id) {
    detail::write_uleb(out_, id.actor);
    detail::write_sleb(out_, static_cast<std::int64_t>(id.counter - last_counter_));
    last_counter_ = id.counter;
  }

  void values(const std::vector<ValueOp>& values) {
    detail::write_uleb(out_, values.size());
    for (const auto& v : values) {
      id(v.id);
      if (v.value.is_object()) {
        out_.push_back(static_cast<std::uint8_t>(
            1 + static_cast<int>(detail::object_type_of(v.value.kind()))));
      } else {
        out_.push_back(0);
        scratch_.clear();
        detail::write_uleb(out_, detail::encode_val(v.value, arena_, scratch_));
        detail::write_bytes(out_, scratch_);
      }
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
  const detail::StringArena& arena_;
  std::vector<std::uint8_t> scratch_;
  std::uint64_t last_counter_ = 0;
};

}  // namespace

void Document::Impl::encode_actors(std::vector<std::uint8_t>& out) const {
  detail::write_uleb(out, actors_.size());
  for (const ActorId& a : actors_) detail::write_prefixed(out, a.bytes());
}

Result<std::vector<std::uint32_t>> Document::Impl::decode_actors(ByteReader& r) {
  std::uint64_t n;
  if (!r.uleb_at_most(n, r.remaining() / 2)) return Error{ErrorCode::Malformed, "bad actor table"};
  std::vector<std::uint32_t> actor_map;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::span<const std::uint8_t> raw;
    if (!r.prefixed(raw)) return Error{ErrorCode::Malformed, "bad actor table"};
    auto actor = ActorId::from_bytes(raw);
    if (!actor) return Error{ErrorCode::Malformed, "bad actor id"};
    actor_map.push_back(intern_actor(*actor));
  }
  return actor_map;
}

void Document::Impl::encode_objects(std::vector<std::uint8_t>& out) const {
  detail::write_uleb(out, max_op_);
  // The table's ids and the contents' ids are separate difference chains.
  StateWriter table(out, arena_);
  detail::write_uleb(out, objects_.size() - 1);
  for (std::uint32_t i = 1; i < objects_.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(objects_[i].type));
    table.id(objects_[i].id());
  }
  // The contents' length goes before them once known; the key table follows them.
  constexpr std::size_t kLengthBytes = 5;
  const std::size_t length_at = out.size();
  out.resize(out.size() + kLengthBytes);
  std::vector<std::uint32_t> saved_number(keys_.size(), UINT32_MAX);
  std::vector<std::uint32_t> saved_keys;
  StateWriter w(out, arena_);
  detail::RleEncoder<detail::UlebCodec> actor_col;
  detail::DeltaEncoder counter_col;
  detail::BoolEncoder visible_col, complex_col;
  std::string chars;
  std::vector<std::vector<ValueOp>> complex;
  std::vector<ValueOp> values;
  for (std::uint32_t o = 0; o < objects_.size(); ++o) {
    const Object& obj = objects_[o];
    if (obj.type == ObjType::Map) {
      detail::MapRef map = obj.map();
      detail::write_uleb(out, map.size());
      for (const Entry* e = map.begin(); e != map.end(); ++e) {
        std::uint32_t& number = saved_number[e->key()];
        if (number == UINT32_MAX) {
          number = static_cast<std::uint32_t>(saved_keys.size());
          saved_keys.push_back(e->key());
        }
        detail::write_uleb(out, number);
        values_of(Slot{o, true, e->key(), {}}, values);
        w.values(values);
      }
      continue;
    }
    detail::Seq seq = obj.seq();
    detail::write_uleb(out, seq.total());
    if (seq.empty()) continue;
    chars.clear();
    std::size_t complex_count = 0;
    for (Leaf* leaf = seq.first_leaf(); leaf; leaf = leaf->next) {
      for (std::uint32_t i = 0; i < leaf->n; ++i) {
        const Item& it = (*leaf)[i];
        for (std::uint32_t k = 0; k < it.len; ++k) {
          actor_col.append(std::uint64_t{it.actor});
          counter_col.append(static_cast<std::int64_t>(it.counter + k));
          visible_col.append(it.visible());
          complex_col.append(!it.is_run());
        }
        if (it.is_run()) {
          if (it.visible()) chars.append(arena_.get(it.bits));
          continue;
        }
        if (complex_count == complex.size()) complex.emplace_back();
        values_of(Slot{o, false, 0, detail::Pos{leaf, i, 0}}, complex[complex_count++]);
      }
    }
    actor_col.finish_prefixed(out);
    counter_col.finish_prefixed(out);
    visible_col.finish_prefixed(out);
    complex_col.finish_prefixed(out);
    detail::write_prefixed(out, chars);
    for (std::size_t i = 0; i < complex_count; ++i) w.values(complex[i]);
  }
  std::uint64_t length = out.size() - length_at - kLengthBytes;
  for (std::size_t i = 0; i < kLengthBytes; ++i) {
    out[length_at + i] =
        static_cast<std::uint8_t>(((length >> (7 * i)) & 0x7f) | (i + 1 < kLengthBytes ? 0x80 : 0));
  }
  detail::write_uleb(out, saved_keys.size());
  for (std::uint32_t k : saved_keys) detail::write_prefixed(out, keys_.name(k));
}

namespace {

// The objects of a loaded table, per actor in the order of their counters.
class ObjectsByActor {
 public:
  explicit ObjectsByActor(std::size_t actors) : lists_(actors) {}

  // False when the counter does not follow the actor's previous one.
  bool add(OpId id, std::uint32_t number) {
    List& l = lists_[id.actor];
    if (!l.counters.empty() && l.counters.back() >= id.counter) return false;
    l.counters.push_back(id.counter);
    l.numbers.push_back(number);
    return true;
  }
  // The object's number, or none. Searches gallop from the last answer: a holder's values
  // mostly name objects made just after it.
  std::uint32_t find(OpId id) {
    if (id.actor >= lists_.size()) return Document::Impl::kNone;
    List& l = lists_[id.actor];
    const std::size_t n = l.counters.size();
    if (n == 0) return Document::Impl::kNone;
    std::size_t at = std::min(l.last, n - 1);
    std::size_t lo, hi;  // the answer lies in [lo, hi)
    if (l.counters[at] <= id.counter) {
      std::size_t step = 1;
      lo = at;
      while (at + step < n && l.counters[at + step] <= id.counter) step *= 2;
      lo = at + step / 2;
      hi = std::min(n, at + step + 1);
    } else {
      std::size_t step = 1;
      while (step <= at && l.counters[at - step] > id.counter) step *= 2;
      lo = step > at ? 0 : at - step;
      hi = at - step / 2 + 1;
    }
    auto it = std::lower_bound(l.counters.begin() + static_cast<std::ptrdiff_t>(lo),
                               l.counters.begin() + static_cast<std::ptrdiff_t>(hi), id.counter);
    if (it == l.counters.end() || *it != id.counter) return Document::Impl::kNone;
    l.last = static_cast<std::size_t>(it - l.counters.begin());
    return l.numbers[l.last];
  }

 private:
  struct List {
    std::vector<std::uint64_t> counters;
    std::vector<std::uint32_t> numbers;
    std::size_t last = 0;
  };
  std::vector<List> lists_;
};

struct StateReader {
  ByteReader& r;
  const std::vector<std::uint32_t>& actor_map;
  std::uint64_t last_counter = 0;

  bool id(OpId& out) {
    std::uint64_t a;
    std::int64_t d;
    if (!r.uleb(a) || !r.sleb(d) || a >= actor_map.size()) return false;
    std::uint64_t c = last_counter + static_cast<std::uint64_t>(d);
    if (c == 0 || c > (std::uint64_t{1} << 62)) return false;
    last_counter = c;
    out = OpId{c, actor_map[a]};
    return true;
  }
};

}  // namespace

Status Document::Impl::decode_objects(ByteReader& r, const std::vector<std::uint32_t>& actor_map) {
  auto malformed = [](const char* why) { return Error{ErrorCode::Malformed, why}; };
  std::uint64_t n;
  StateReader table{r, actor_map};
  std::uint64_t max_op;
  if (!r.uleb(max_op) || max_op > (std::uint64_t{1} << 62)) return malformed("bad max op");
  max_op_ = std::max(max_op_, max_op);
  if (!r.uleb_at_most(n, r.remaining() / 3)) return malformed("bad object table");
  // Each actor's objects were made in the order of their ids, and are listed in the order
  // they were made: ids never repeat, and the objects of one actor are found by a search
  // over their counters, starting from where the last search ended.
  ObjectsByActor by_actor(actors_.size());
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint8_t type;
    OpId id;
    if (!r.u8(type) || type > 2 || !table.id(id)) return malformed("bad object entry");
    if (!by_actor.add(id, objects_.size())) return malformed("objects out of order");
    // Holders are learnt from the values that hold the objects; stamps start at the clock.
    objects_.add_unindexed(id, static_cast<ObjType>(type), clock_);
  }
  objects_[0].stamp = clock_;
  std::span<const std::uint8_t> contents;
  if (!r.prefixed(contents)) return malformed("bad contents");
  if (!r.uleb_at_most(n, r.remaining())) return malformed("bad key table");
  std::vector<std::string_view> saved_keys(static_cast<std::size_t>(n));
  for (auto& k : saved_keys) {
    if (!r.prefixed(k)) return malformed("bad key table");
  }
  std::vector<std::uint32_t> key_ids;
  key_ids.reserve(saved_keys.size());
  for (std::string_view k : saved_keys) {
    std::uint32_t id = keys_.intern(k);
    if (id == detail::KeyTable::kNone) return malformed("too many distinct keys");
    key_ids.push_back(id);
  }
  // A map's keys are saved in bytewise order: their ranks among the saved keys must grow.
  std::vector<std::uint32_t> rank(saved_keys.size());
  {
    std::vector<std::uint32_t> by_bytes(saved_keys.size());
    for (std::uint32_t i = 0; i < by_bytes.size(); ++i) by_bytes[i] = i;
    std::sort(by_bytes.begin(), by_bytes.end(),
              [&](std::uint32_t a, std::uint32_t b) { return saved_keys[a] < saved_keys[b]; });
    for (std::uint32_t r = 0; r < by_bytes.size(); ++r) rank[by_bytes[r]] = r;
  }
  // From here on, the contents.
  ByteReader body(contents);
  StateReader in{body, actor_map};

  // Reads one key's or element's values into `values`, ascending; objects learn their holder.
  std::vector<ValueOp> values;
  auto read_values = [&](std::uint32_t holder) -> bool {
    values.clear();
    std::uint64_t count;
    if (!body.uleb_at_most(count, body.remaining() / 3)) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      OpId id;
      std::uint8_t kind;
      if (!in.id(id) || !body.u8(kind) || kind > 3) return false;
      if (kind > 0) {
        std::uint32_t target = by_actor.find(id);
        if (target == kNone || objects_[target].type != static_cast<ObjType>(kind - 1))
          return false;
        objects_[target].parent = holder;
        values.push_back(ValueOp{id, Val::of_object(objects_[target].type, target)});
        continue;
      }
      std::uint64_t meta;
      std::span<const std::uint8_t> raw;
      if (!body.uleb(meta) ||
          !body.take(static_cast<std::size_t>(std::min<std::uint64_t>(meta >> 4, SIZE_MAX)), raw)) {
        return false;
      }
      std::uint64_t code = meta & 15;
      if (code > 9 && code != 15) return false;
      detail::ValueRef ref{static_cast<detail::ValueCode>(code), raw};
      if (!detail::valid_value(ref)) return false;
      values.push_back(ValueOp{id, detail::store_encoded(ref, arena_)});
    }
    // Kept ascending by op id, as every replica orders them.
    auto ord = order();
    for (std::size_t i = 1; i < values.size(); ++i) {
      if (!ord.less(values[i - 1].id, values[i].id)) return false;
    }
    if (!values.empty() && values.back().value.is_object()) {
      objects_[values.back().value.object()].flags |= Object::kAttached;
    }
    return true;
  };

  // Every element was made by an op of the history.
  std::uint64_t element_budget = total_ops_;
  std::vector<Entry> entries;
  std::vector<Item> items;
  for (std::uint32_t o = 0; o < objects_.size(); ++o) {
    if (objects_[o].type == ObjType::Map) {
      if (!body.uleb_at_most(n, body.remaining())) return malformed("bad map");
      entries.clear();
      entries.reserve(static_cast<std::size_t>(n));
      std::uint32_t last_rank = 0;
      for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t key_number;
        if (!body.uleb(key_number) || key_number >= saved_keys.size()) {
          return malformed("bad map key");
        }
        std::uint32_t key_rank = rank[static_cast<std::size_t>(key_number)];
        if (i > 0 && key_rank <= last_rank) return malformed("map keys out of order");
        last_rank = key_rank;
        if (!read_values(o) || values.empty()) return malformed("bad map values");
        Entry& e = entries.emplace_back();
        e.key_tag = key_ids[static_cast<std::size_t>(key_number)];
        bool in_entry = e.set(values.back(), objects_[o].id());
        if (values.size() > 1 || !in_entry) {
          e.set_side(true);
          side_.map_values(o, e.key()) = values;
        }
      }
      objects_[o].map().assign(entries);
      continue;
    }
    std::uint64_t count;
    std::span<const std::uint8_t> actor_raw, counter_raw, visible_raw, complex_raw;
    std::string_view chars;
    if (!body.uleb_at_most(count, element_budget)) return malformed("bad sequence");
    if (count == 0) continue;
    if (!body.prefixed(actor_raw) || !body.prefixed(counter_raw) || !body.prefixed(visible_raw) ||
        !body.prefixed(complex_raw) || !body.prefixed(chars)) {
      return malformed("bad sequence");
    }
    if (!valid_text(chars)) return malformed("bad sequence text");
    detail::RleDecoder<detail::UlebCodec> actors(actor_raw);
    detail::DeltaDecoder counters(counter_raw);
    detail::BoolDecoder visible(visible_raw), complex(complex_raw);
    items.clear();
    std::size_t next_byte = 0;
    // A run of plain characters is open at the back of `items` while `run_from` says where its
    // bytes start in `chars`; its bytes go to the arena when it ends.
    std::size_t run_from = SIZE_MAX;
    auto close_run = [&] {
      if (run_from == SIZE_MAX) return;
      Item& run = items.back();
      run.bits = arena_.add(chars.substr(run_from, next_byte - run_from));
      run_from = SIZE_MAX;
    };
    // Appends `n` plain characters with consecutive ids from `id` on; false when the text
    // runs out.
    auto add_plain = [&](OpId id, bool vis, std::uint64_t n) {
      while (n > 0) {
        std::uint64_t take = std::min<std::uint64_t>(n, detail::kMaxRun);
        Item* last = items.empty() ? nullptr : &items.back();
        if (last && last->is_run() && last->actor == id.actor &&
            last->counter + last->len == id.counter && last->len < detail::kMaxRun &&
            last->visible() == vis) {
          take = std::min<std::uint64_t>(take, detail::kMaxRun - last->len);
          last->len = static_cast<std::uint16_t>(last->len + take);
        } else {
          close_run();
          items.push_back(Item{id.counter, 0, id.actor, static_cast<std::uint16_t>(take),
                               detail::make_tag(Kind::Run),
                               static_cast<std::uint8_t>(vis ? Item::kVisible : 0)});
          if (vis) run_from = next_byte;
        }
        if (vis) {
          std::size_t bytes = 0;
          if (!detail::utf8_prefix(chars.substr(next_byte), take, bytes)) return false;
          next_byte += bytes;
        }
        id.counter += take;
        n -= take;
      }
      return true;
    };
    for (std::uint64_t i = 0; i < count;) {
      // A stretch of plain characters, one actor's consecutive ids, goes in whole.
      std::uint64_t a = 0;
      std::int64_t c = 0;
      bool vis = false, cx = true;
      std::uint64_t same = std::min({actors.peek_run(a), counters.peek_steps_of_one(c),
                                     visible.peek_run(vis), complex.peek_run(cx), count - i});
      if (same > 1 && !cx && a < actor_map.size() && c > 0) {
        actors.skip_run(same);
        counters.skip_steps(same);
        visible.skip_run(same);
        complex.skip_run(same);
        if (!add_plain(OpId{static_cast<std::uint64_t>(c), actor_map[a]}, vis, same)) {
          return malformed("sequence text too short");
        }
        i += same;
        continue;
      }
      ++i;
      if (!actors.next_value(a) || !counters.next_value(c) || !visible.next(vis) ||
          !complex.next(cx) || a >= actor_map.size() || c <= 0) {
        return malformed("bad sequence columns");
      }
      OpId id{static_cast<std::uint64_t>(c), actor_map[a]};
      if (!cx) {
        if (!add_plain(id, vis, 1)) return malformed("sequence text too short");
        continue;
      }
      close_run();
      Item e{id.counter, 0, id.actor, 1, detail::make_tag(Kind::Null), 0};
      if (!read_values(o)) return malformed("bad element values");
      if (vis == values.empty()) return malformed("element visibility");
      if (!values.empty()) {
        e.bits = values.back().value.bits;
        e.tag = values.back().value.tag;
        e.flags = Item::kVisible;
        if (values.size() > 1 || values.back().id != id) {
          e.flags |= Item::kSide;
          side_.elem_values({o, id.actor, id.counter}) = values;
        }
      }
      items.push_back(e);
    }
    close_run();
    if (!actors.done() || !counters.done() || !visible.done() || !complex.done() ||
        next_byte != chars.size()) {
      return malformed("sequence columns do not match");
    }
    element_budget -= count;
    objects_[o].seq().assign(items);
  }
  if (!body.at_end()) return malformed("trailing bytes in contents");
  objects_.index_all();
  // Objects were stamped here, not written one by one.
  forget_written();
  return {};
}

void Document::Impl::copy_into(Impl& other) const {
  for (const ActorId& a : actors_) other.intern_actor(a);
  other.history_ = history_;
  other.heads_ = heads_;
  other.by_actor_ = by_actor_;
  other.total_ops_ = total_ops_;
  other.max_op_ = max_op_;
  std::vector<std::uint8_t> state;
  encode_objects(state);
  detail::ByteReader r(state);
  std::vector<std::uint32_t> same(actors_.size());
  for (std::uint32_t i = 0; i < same.size(); ++i) same[i] = i;
  // Our own encoding always decodes. Were it ever refused, the copy would lack objects its history
  // names: stop rather than hand out a broken document.
  if (!other.decode_objects(r, same)) std::abort();
  other.saved_count_ = 0;
}

void Document::Impl::compact_arena() {
  detail::StringArena fresh;
  std::unordered_map<detail::StringArena::Ref, detail::StringArena::Ref> moved;
  auto move = [&](std::uint64_t& ref) {
    auto [it, added] = moved.emplace(ref, 0);
    if (added) it->second = fresh.add(arena_.get(ref));
    ref = it->second;
  };
  for (std::uint32_t o = 0; o < objects_.size(); ++o) {
    Object& obj = objects_[o];
    if (obj.type == ObjType::Map) {
      detail::MapRef map = obj.map();
      for (Entry* e = map.begin(); e != map.end(); ++e) {
        if (detail::uses_arena(e->tag())) move(e->bits);
      }
      continue;
    }
    for (Leaf* leaf = obj.seq().first_leaf(); leaf; leaf = leaf->next) {
      for (std::uint32_t i = 0; i < leaf->n; ++i) {
        Item& it = (*leaf)[i];
        if (it.visible() && detail::uses_arena(it.tag)) move(it.bits);
      }
    }
  }
  side_.for_each([&](std::vector<ValueOp>& values) {
    for (ValueOp& v : values) {
      if (detail::uses_arena(v.value.tag)) move(v.value.bits);
    }
  });
  arena_ = std::move(fresh);
}

}  // namespace crdt
