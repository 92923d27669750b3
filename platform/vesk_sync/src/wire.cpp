/*
 * Encodes and decodes the replication messages, each in a frame made of a big-endian body length
 * followed by a one-byte type and that type's fields. Hash lists and change lists carry a u32
 * count. A Changes body opens with a flag byte that can mark a zstd-compressed list.
 * encode_changes splits a change set across frames, with the reply flag on the last frame only,
 * and decode refuses any body with bytes left over. blob_key and blob_hex turn blob ids into hex
 * text and back.
 */
#include "vesk_sync/wire.hpp"

#include <zstd.h>

#include <string_view>
#include <type_traits>

#include <text_bytes/hex.hpp>

#include "byte_codec.hpp"

namespace vesk_sync::wire {
namespace {

// These values travel as a body's first byte, so changing one makes peers misread each other.
enum class Type : std::uint8_t {
  Hello = 1,
  Changes = 2,
  Heads = 3,
  Need = 4,
  BlobWant = 5,
  Blob = 6,
  BlobNone = 7,
  Join = 8,
  Welcome = 9,
};

// Bits of the byte that opens a Changes body.
constexpr std::uint8_t kReplyFlag = 1;
constexpr std::uint8_t kCompressedFlag = 2;
// Smaller change sets (a single push) are sent as they are: compressing them saves little.
constexpr std::size_t kCompressFrom = 2048;

void put_hashes(Bytes& out, std::span<const Hash> hashes) {
  put_u32(out, static_cast<std::uint32_t>(hashes.size()));
  for (const Hash& h : hashes) put_bytes(out, h.bytes);
}

bool get_hashes(Reader& in, std::vector<Hash>& out) {
  std::uint32_t count = 0;
  // The count is bounded by the bytes left, at 32 per hash, before resizing; a short read shows up
  // in in.ok().
  if (!in.u32(count) || count > in.left() / 32) return false;
  out.resize(count);
  for (Hash& h : out) in.fixed(h.bytes);
  return in.ok();
}

// The count and the length-prefixed changes.
Bytes change_list(std::span<const crdt::Change> changes) {
  // 4 for the count and 4 per change: changes of 100 and 200 bytes reserve 312.
  std::size_t size = 4;
  for (const crdt::Change& c : changes) size += 4 + c.bytes().size();
  Bytes out;
  out.reserve(size);
  put_u32(out, static_cast<std::uint32_t>(changes.size()));
  for (const crdt::Change& c : changes) {
    put_u32(out, static_cast<std::uint32_t>(c.bytes().size()));
    put_bytes(out, c.bytes());
  }
  return out;
}

// Writes the flags, then either the list as it is, or its size as a u32 followed by a zstd frame
// at level 3. Compression is kept only when it saves more than the 4-byte size it adds: a
// 5000-byte list that packs to 4997 bytes goes out plain.
void put_changes(Bytes& out, std::span<const crdt::Change> changes, bool reply) {
  const std::uint8_t flags = reply ? kReplyFlag : 0;
  Bytes list = change_list(changes);
  if (list.size() >= kCompressFrom) {
    Bytes packed(ZSTD_compressBound(list.size()));
    std::size_t n = ZSTD_compress(packed.data(), packed.size(), list.data(), list.size(), 3);
    if (!ZSTD_isError(n) && n + 4 < list.size()) {
      out.push_back(flags | kCompressedFlag);
      put_u32(out, static_cast<std::uint32_t>(list.size()));
      put_bytes(out, std::span(packed).first(n));
      return;
    }
  }
  out.push_back(flags);
  put_bytes(out, list);
}

// Accepts only a single zstd frame that declares exactly size bytes and spans all of packed;
// trailing bytes or an unstated size fail before anything is allocated.
std::optional<Bytes> unpack(std::span<const std::uint8_t> packed, std::uint32_t size) {
  if (size > kMaxFrameBytes) return std::nullopt;
  unsigned long long claimed = ZSTD_getFrameContentSize(packed.data(), packed.size());
  if (claimed != size ||
      ZSTD_findFrameCompressedSize(packed.data(), packed.size()) != packed.size()) {
    return std::nullopt;
  }
  Bytes out(size);
  std::size_t n = ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size());
  if (ZSTD_isError(n) || n != size) return std::nullopt;
  return out;
}

bool get_change_list(std::span<const std::uint8_t> bytes, std::vector<crdt::Change>& out,
                     std::string& error) {
  Reader in(bytes);
  std::uint32_t count = 0;
  // Each change needs at least its 4-byte length, which bounds count before reserving.
  if (!in.u32(count) || count > in.left() / 4) return false;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    std::span<const std::uint8_t> raw;
    if (!in.u32(length) || !in.take(length, raw)) return false;
    crdt::Result<crdt::Change> change = crdt::Change::from_bytes(raw);
    if (!change) {
      error = "change " + std::to_string(i) + " does not decode: " + change.error().message;
      return false;
    }
    out.push_back(std::move(change).value());
  }
  return in.done();
}

bool get_changes(Reader& in, Changes& out, std::string& error) {
  std::uint8_t flags = 0;
  // Any bit besides reply and compressed makes the body malformed.
  if (!in.u8(flags) || (flags & ~(kReplyFlag | kCompressedFlag)) != 0) return false;
  out.reply = (flags & kReplyFlag) != 0;
  // Uncompressed, the change list is the rest of the body.
  if ((flags & kCompressedFlag) == 0) return get_change_list(in.rest(), out.changes, error);
  std::uint32_t size = 0;
  if (!in.u32(size)) return false;
  std::optional<Bytes> list = unpack(in.rest(), size);
  if (!list) {
    error = "compressed changes do not unpack";
    return false;
  }
  return get_change_list(*list, out.changes, error);
}

// Hello's bloom bytes and Blob's data carry no length: they run to the end of the body, and
// decode_body takes them as the rest.
void put_body(Bytes& out, const Message& message) {
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Hello>) {
          out.push_back(static_cast<std::uint8_t>(Type::Hello));
          out.push_back(kVersion);
          put_hashes(out, m.heads);
          put_u32(out, m.have.bits());
          out.push_back(m.have.probes());
          put_bytes(out, m.have.bytes());
        } else if constexpr (std::is_same_v<M, Changes>) {
          out.push_back(static_cast<std::uint8_t>(Type::Changes));
          put_changes(out, m.changes, m.reply);
        } else if constexpr (std::is_same_v<M, Heads>) {
          out.push_back(static_cast<std::uint8_t>(Type::Heads));
          put_hashes(out, m.heads);
        } else if constexpr (std::is_same_v<M, Need>) {
          out.push_back(static_cast<std::uint8_t>(Type::Need));
          put_hashes(out, m.hashes);
        } else if constexpr (std::is_same_v<M, BlobWant>) {
          out.push_back(static_cast<std::uint8_t>(Type::BlobWant));
          put_bytes(out, m.id);
        } else if constexpr (std::is_same_v<M, Blob>) {
          out.push_back(static_cast<std::uint8_t>(Type::Blob));
          put_bytes(out, m.id);
          put_bytes(out, m.data);
        } else if constexpr (std::is_same_v<M, BlobNone>) {
          out.push_back(static_cast<std::uint8_t>(Type::BlobNone));
          put_bytes(out, m.id);
        } else if constexpr (std::is_same_v<M, Join>) {
          out.push_back(static_cast<std::uint8_t>(Type::Join));
          put_bytes(out, m.secret);
          put_u32(out, static_cast<std::uint32_t>(m.address_json.size()));
          put_bytes(out, std::span(reinterpret_cast<const std::uint8_t*>(m.address_json.data()),
                                   m.address_json.size()));
        } else {
          // A Message alternative not handled above fails to compile here.
          static_assert(std::is_same_v<M, Welcome>);
          out.push_back(static_cast<std::uint8_t>(Type::Welcome));
        }
      },
      message);
}

// Returns nullopt with error empty for truncated input, leaving decode to name the failure; error
// is set only where a reason is known.
std::optional<Message> decode_body(Type type, Reader& in, std::string& error) {
  switch (type) {
    case Type::Hello: {
      Hello m;
      std::uint8_t version = 0;
      if (!in.u8(version)) return std::nullopt;
      // Only Hello carries the version.
      if (version != kVersion) {
        error = "unsupported protocol version " + std::to_string(version);
        return std::nullopt;
      }
      std::uint32_t bits = 0;
      std::uint8_t probes = 0;
      if (!get_hashes(in, m.heads) || !in.u32(bits) || !in.u8(probes)) return std::nullopt;
      std::span<const std::uint8_t> rest = in.rest();
      // from_parts may refuse the combination of bits, probes and bytes, which is reported as
      // malformed.
      auto bloom = HashBloom::from_parts(bits, probes, Bytes(rest.begin(), rest.end()));
      if (!bloom) {
        error = "malformed bloom filter";
        return std::nullopt;
      }
      m.have = std::move(*bloom);
      return m;
    }
    case Type::Changes: {
      Changes m;
      if (!get_changes(in, m, error)) return std::nullopt;
      return m;
    }
    case Type::Heads: {
      Heads m;
      if (!get_hashes(in, m.heads)) return std::nullopt;
      return m;
    }
    case Type::Need: {
      Need m;
      if (!get_hashes(in, m.hashes)) return std::nullopt;
      return m;
    }
    case Type::BlobWant: {
      BlobWant m;
      if (!in.fixed(m.id)) return std::nullopt;
      return m;
    }
    case Type::Blob: {
      Blob m;
      if (!in.fixed(m.id)) return std::nullopt;
      std::span<const std::uint8_t> rest = in.rest();
      // The data is everything after the id, so decode's done check always passes for a Blob.
      m.data.assign(rest.begin(), rest.end());
      return m;
    }
    case Type::BlobNone: {
      BlobNone m;
      if (!in.fixed(m.id)) return std::nullopt;
      return m;
    }
    case Type::Join: {
      Join m;
      std::uint32_t length = 0;
      std::span<const std::uint8_t> text;
      if (!in.fixed(m.secret) || !in.u32(length) || !in.take(length, text)) return std::nullopt;
      m.address_json.assign(text.begin(), text.end());
      return m;
    }
    case Type::Welcome:
      return Welcome{};
  }
  // Reached for a type byte outside the enum.
  error = "unknown message type " + std::to_string(static_cast<int>(type));
  return std::nullopt;
}

}  // namespace

// Reserves kPrefixBytes zeros, writes the body, then fills in the length big-endian: with a
// four-byte prefix, a 300-byte body gives 00 00 01 2C.
Bytes encode(const Message& message) {
  Bytes out(kPrefixBytes, 0);
  put_body(out, message);
  const auto length = static_cast<std::uint32_t>(out.size() - kPrefixBytes);
  for (std::size_t i = 0; i < kPrefixBytes; ++i) {
    out[i] = static_cast<std::uint8_t>(length >> (8 * (kPrefixBytes - 1 - i)));
  }
  return out;
}

// Batches changes up to kChangesPerFrameBytes, counting 4 length bytes for each. A change alone
// may exceed that bound and gets its own frame, while one over kLargest is skipped and counted.
// Only the last frame carries reply, and a reply with nothing to send still yields one empty
// Changes frame.
std::vector<SharedFrame> encode_changes(std::span<const crdt::Change> changes, bool reply,
                                        std::size_t* too_large) {
  std::vector<SharedFrame> frames;
  std::size_t skipped = 0;
  // Room for the type, flags, count and size words around the changes.
  constexpr std::size_t kLargest = kMaxFrameBytes - 64;
  std::size_t bytes = 0;
  std::vector<crdt::Change> batch;
  auto flush = [&](bool last) {
    // An empty batch is written only for a reply that has produced no frame yet.
    if (batch.empty() && !(last && reply && frames.empty())) return;
    frames.push_back(std::make_shared<const Bytes>(encode(Changes{last && reply, batch})));
    batch.clear();
    bytes = 0;
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const std::size_t size = changes[i].bytes().size() + 4;
    if (size > kLargest) {
      ++skipped;
      continue;
    }
    if (!batch.empty() && bytes + size > kChangesPerFrameBytes) flush(false);
    batch.push_back(changes[i]);
    bytes += size;
  }
  // A frame is flushed early only to make room for the next change, so the last batch is never
  // empty once a frame was written: the reply flag always lands on the last frame.
  flush(true);
  if (too_large) *too_large = skipped;
  return frames;
}

// Zero is refused too, since every body holds at least a type byte.
std::optional<std::uint32_t> body_length(std::span<const std::uint8_t, kPrefixBytes> prefix) {
  std::uint32_t n = get_u32(prefix.data());
  if (n == 0 || n > kMaxFrameBytes) return std::nullopt;
  return n;
}

// Trailing bytes after a decoded message make it fail as malformed.
std::optional<Message> decode(std::span<const std::uint8_t> body, std::string& error) {
  error.clear();
  Reader in(body);
  std::uint8_t type = 0;
  if (!in.u8(type)) {
    error = "empty frame";
    return std::nullopt;
  }
  std::optional<Message> message = decode_body(static_cast<Type>(type), in, error);
  if (message && !in.done()) message.reset();
  if (!message && error.empty()) error = "malformed message of type " + std::to_string(type);
  return message;
}

std::optional<BlobKey> blob_key(std::string_view hex) {
  BlobKey key{};
  if (!text_bytes::parse_hex(hex, key)) return std::nullopt;
  return key;
}

// Lower-case hex; serve_blob uses it as the key into the local store.
std::string blob_hex(const BlobKey& key) {
  return text_bytes::lower_hex(key);
}

}  // namespace vesk_sync::wire
