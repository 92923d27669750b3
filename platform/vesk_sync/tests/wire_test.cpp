// The frames of the sync protocol: every message round-trips, and malformed or oversized
// frames are refused with a reason.

#include <gtest/gtest.h>

#include "memory_pipe.hpp"
#include "vesk_sync/wire.hpp"

namespace vesk_sync::wire {
namespace {

// Builds n commits on one document, each putting key "k<i>" to a string of text_bytes 'x'
// characters; getting changes from empty heads returns all of them, so n = 3 yields the three
// changes the round-trip test checks by hash.
std::vector<crdt::Change> some_changes(int n, std::size_t text_bytes = 10) {
  crdt::Document doc;
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(doc.put(crdt::ROOT, "k" + std::to_string(i), std::string(text_bytes, 'x')));
    doc.commit();
  }
  return doc.get_changes({});
}

// Every byte of the hash is b, so distinct values of b give distinct hashes that are easy to tell
// apart in a failure.
Hash hash_of(std::uint8_t b) {
  Hash h;
  h.bytes.fill(b);
  return h;
}

// decode takes only the body, so the kPrefixBytes length prefix that encode writes in front is
// skipped here.
std::span<const std::uint8_t> body_of(const Bytes& frame) {
  return std::span(frame).subspan(kPrefixBytes);
}

TEST(Wire, EveryMessageRoundTrips) {
  HashBloom bloom(3);
  bloom.add(hash_of(1));
  BlobKey id{};
  id.fill(0xab);
  std::vector<crdt::Change> changes = some_changes(3);
  const std::vector<Message> messages = {
      Hello{{hash_of(1), hash_of(2)}, bloom},
      Hello{{}, HashBloom()},
      Changes{true, changes},
      Changes{false, {}},
      Heads{{hash_of(3)}},
      Need{{hash_of(4), hash_of(5)}},
      BlobWant{id},
      Blob{id, {1, 2, 3}},
      BlobNone{id},
      Join{Secret{7}, R"({"id":"x","addrs":[]})"},
      Welcome{},
  };
  for (const Message& m : messages) {
    // Tags any failure with the variant index, so it is clear which kind of message broke.
    SCOPED_TRACE(m.index());
    Bytes frame = encode(m);
    std::optional<std::uint32_t> length =
        body_length(std::span<const std::uint8_t, kPrefixBytes>(frame.data(), kPrefixBytes));
    ASSERT_TRUE(length.has_value());
    // The prefix must count exactly the body bytes, not itself.
    EXPECT_EQ(*length, frame.size() - kPrefixBytes);
    std::string error;
    std::optional<Message> back = decode(body_of(frame), error);
    ASSERT_TRUE(back.has_value()) << error;
    ASSERT_EQ(back->index(), m.index());
    // Re-encoding what was decoded gives the same bytes.
    EXPECT_EQ(encode(*back), frame);
  }
  std::string error;
  // The loop compares only variant indices and bytes, so two messages are decoded again to check
  // their contents: the bloom still answers for hash 1, and changes keep their order and the reply
  // flag.
  auto hello = std::get<Hello>(*decode(body_of(encode(messages[0])), error));
  EXPECT_TRUE(hello.have.maybe_has(hash_of(1)));
  auto back = std::get<Changes>(*decode(body_of(encode(messages[2])), error));
  ASSERT_EQ(back.changes.size(), 3u);
  EXPECT_TRUE(back.reply);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back.changes[i].hash(), changes[i].hash());
}

TEST(Wire, LargeChangeSetsAreCutIntoCompressedFramesWithTheReplyFlagLast) {
  // 3000 changes of 600 bytes give 1,800,000 bytes of text, which is enough that encode_changes
  // must split them across more than one frame.
  std::vector<crdt::Change> changes = some_changes(3000, 600);
  std::size_t total = 0;
  for (const crdt::Change& c : changes) total += c.bytes().size();
  std::vector<SharedFrame> frames = encode_changes(changes, true);
  ASSERT_GT(frames.size(), 1u);
  std::size_t on_wire = 0;
  std::vector<crdt::Change> back;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    on_wire += frames[i]->size();
    std::string error;
    std::optional<Message> m = decode(body_of(*frames[i]), error);
    ASSERT_TRUE(m.has_value()) << error;
    auto& c = std::get<Changes>(*m);
    // Only the last frame carries reply = true, so the receiver knows the batch is complete when
    // it sees that flag.
    EXPECT_EQ(c.reply, i + 1 == frames.size());
    back.insert(back.end(), c.changes.begin(), c.changes.end());
  }
  ASSERT_EQ(back.size(), changes.size());
  for (std::size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i].hash(), changes[i].hash());
  // Each value repeats one character, so the compressed frames must come to less than half of the
  // raw change bytes.
  EXPECT_LT(on_wire, total / 2) << "repeated text compresses";

  // Nothing to send: one empty frame for a reply, none otherwise.
  EXPECT_EQ(encode_changes({}, true).size(), 1u);
  // With no changes and no reply expected, no frame is sent at all.
  EXPECT_TRUE(encode_changes({}, false).empty());
}

TEST(Wire, MalformedFramesAreRefusedWithAReason) {
  Bytes changes_frame = encode(Changes{false, some_changes(2)});
  Bytes damaged_change = changes_frame;
  // Flipping one bit near the end lands inside the last change, so the frame stays well formed and
  // only the change's own check fails.
  damaged_change[damaged_change.size() - 3] ^= 0x40;  // inside the last change's bytes
  Bytes hello_frame = encode(Hello{{hash_of(1)}, HashBloom(1)});
  Bytes wrong_version = hello_frame;
  // The expected reason reports 9, so this byte is the one the decoder reads as the protocol
  // version.
  wrong_version[kPrefixBytes + 1] = 9;
  Bytes bad_bloom = encode(Hello{{}, HashBloom()});
  bad_bloom[bad_bloom.size() - 1] = 3;  // probes without bits
  Bytes packed = encode(Changes{false, some_changes(200, 300)});
  Bytes wrong_size = packed;
  wrong_size[kPrefixBytes + 2 + 3] ^= 1;  // the uncompressed size in front of the zstd frame

  struct Case {
    const char* name;
    Bytes body;
    const char* reason;
  };
  // Strips the prefix and also drops `drop` bytes from the end, leaving a body that stops short.
  auto cut = [](const Bytes& frame, std::size_t drop) {
    return Bytes(frame.begin() + kPrefixBytes, frame.end() - static_cast<std::ptrdiff_t>(drop));
  };
  // Appends one extra zero byte after a valid body, which decode must refuse instead of ignoring.
  auto with_tail = [](const Bytes& frame) {
    Bytes b(frame.begin() + kPrefixBytes, frame.end());
    b.push_back(0);
    return b;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "empty frame"},
      {"unknown type", {42, 1, 2}, "unknown message type"},
      {"truncated hashes", cut(hello_frame, 40), "malformed"},
      {"trailing byte", with_tail(encode(Heads{{hash_of(1)}})), "malformed"},
      {"hash count beyond the frame", {3, 0, 0, 1, 0}, "malformed"},
      {"change that fails its checksum",
       Bytes(damaged_change.begin() + kPrefixBytes, damaged_change.end()), "does not decode"},
      {"unknown protocol version", Bytes(wrong_version.begin() + kPrefixBytes, wrong_version.end()),
       "unsupported protocol version 9"},
      {"bloom sizes that do not fit", Bytes(bad_bloom.begin() + kPrefixBytes, bad_bloom.end()),
       "bloom"},
      {"compressed size that lies", Bytes(wrong_size.begin() + kPrefixBytes, wrong_size.end()),
       "do not unpack"},
      {"unknown changes flag", {2, 0x80, 0, 0, 0, 0}, "malformed"},
      {"truncated blob id", {5, 1, 2, 3}, "malformed"},
  };
  ASSERT_EQ(packed[kPrefixBytes + 1] & 2, 2) << "the fixture must be compressed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Each case must both fail to decode and put text into `error` that contains the expected
    // reason.
    EXPECT_FALSE(decode(c.body, error).has_value());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(Wire, LengthPrefixesOfNothingOrOverTheLimitAreRefused) {
  // Writes n as a big-endian prefix; for example, 0x01020304 becomes the bytes 01 02 03 04.
  auto length = [](std::uint32_t n) {
    std::array<std::uint8_t, kPrefixBytes> p{
        static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
        static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    return body_length(p);
  };
  // A zero length is refused, while kMaxFrameBytes itself is the largest length accepted.
  EXPECT_FALSE(length(0).has_value());
  EXPECT_EQ(length(1), 1u);
  EXPECT_EQ(length(kMaxFrameBytes), kMaxFrameBytes);
  EXPECT_FALSE(length(kMaxFrameBytes + 1).has_value());
  EXPECT_FALSE(length(0xffffffff).has_value());
}

TEST(Wire, BlobIdsConvertBothWaysAndOnlyFromSixtyFourHexDigits) {
  // The id is 8 + 56 = 64 hex digits. Uppercase input is accepted, output is always lowercase, and
  // 63 digits or a non-hex digit are refused.
  const std::string id = "00ff10a0" + std::string(56, 'c');
  std::optional<BlobKey> key = blob_key(id);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(blob_hex(*key), id);
  EXPECT_EQ(blob_hex(*blob_key("00FF10A0" + std::string(56, 'C'))), id);
  EXPECT_FALSE(blob_key(id.substr(1)).has_value());
  EXPECT_FALSE(blob_key("g" + id.substr(1)).has_value());
}

}  // namespace
}  // namespace vesk_sync::wire
