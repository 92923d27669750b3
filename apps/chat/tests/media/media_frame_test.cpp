/*
 * Pins the wire layout of a media frame and its limits: encode writes the fields in one fixed
 * little-endian order, decode accepts only bytes of exactly that shape, and validate_media_frame
 * and encode_media_frame agree on which frames are out of range, down to the edge of each limit.
 */
#include "media/media_frame.hpp"

#include <gtest/gtest.h>

namespace chat::media {
namespace {

MediaFrame example_frame() {
  return {.sender = "u_a",
          .payload = {0xde, 0xad, 0xbe, 0xef},
          .timestamp = {1, 500'000'000},
          .sequence = 5,
          .kind = MediaKind::ScreenSharing};
}

// Little-endian throughout: one kind byte, an 8-byte sequence, the timestamp as 8 bytes of whole
// milliseconds (1 s + 500 000 000 ns = 1500), a 2-byte sender length and the sender, then a 4-byte
// payload length and the payload.
const std::vector<std::uint8_t> kExampleBytes = {
    0x02,                                            // kind
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // sequence
    0xDC, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 1500 ms
    0x03, 0x00, 'u',  '_',  'a',                     // sender
    0x04, 0x00, 0x00, 0x00, 0xde, 0xad, 0xbe, 0xef,  // payload
};

TEST(MediaFrame, EncodesTheDocumentedLayout) {
  const auto bytes = encode_media_frame(example_frame());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, kExampleBytes);
  EXPECT_EQ(decode_media_frame(*bytes), example_frame());
}

TEST(MediaFrame, TimestampKeepsWholeMillisecondsOnly) {
  MediaFrame frame = example_frame();
  // 999 999 ns is under one millisecond, so it truncates away and decodes as {2, 0}.
  frame.timestamp = {2, 999'999};
  const auto decoded = decode_media_frame(*encode_media_frame(frame));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->timestamp, (MediaTimestamp{2, 0}));
}

TEST(MediaFrame, ValidationLimits) {
  struct Case {
    const char* name;
    void (*mutate)(MediaFrame&);
    bool valid;
  };
  const Case cases[] = {
      {"empty sender", [](MediaFrame& f) { f.sender.clear(); }, false},
      {"256-byte sender", [](MediaFrame& f) { f.sender.assign(256, 'x'); }, true},
      {"257-byte sender", [](MediaFrame& f) { f.sender.assign(257, 'x'); }, false},
      {"2 MiB payload", [](MediaFrame& f) { f.payload.assign(kMaxMediaPayload, 1); }, true},
      {"2 MiB + 1 payload", [](MediaFrame& f) { f.payload.assign(kMaxMediaPayload + 1, 1); },
       false},
      {"largest representable time",
       [](MediaFrame& f) {
         // UINT64_MAX / 1000 whole seconds, times 1000, leave 615 ms of room below UINT64_MAX, so
         // 615.999999 ms truncates to 615 and fits while 616 ms below overflows.
         f.timestamp = {UINT64_MAX / 1000, 615'999'999};
       },
       true},
      {"millis overflow",
       [](MediaFrame& f) {
         f.timestamp = {UINT64_MAX / 1000, 616'000'000};
       },
       false},
      {"seconds overflow",
       [](MediaFrame& f) {
         f.timestamp = {UINT64_MAX, 0};
       },
       false},
  };
  for (const auto& c : cases) {
    MediaFrame frame = example_frame();
    c.mutate(frame);
    EXPECT_EQ(validate_media_frame(frame), c.valid) << c.name;
    EXPECT_EQ(encode_media_frame(frame).has_value(), c.valid) << c.name;
  }
}

TEST(MediaFrame, LargestFrameRoundTrips) {
  MediaFrame frame = example_frame();
  frame.sender.assign(256, 's');
  frame.payload.assign(kMaxMediaPayload, 7);
  const auto bytes = encode_media_frame(frame);
  ASSERT_TRUE(bytes);
  // 23 bytes of kind, sequence, timestamp and the two lengths, plus a 256-byte sender and the
  // largest payload.
  EXPECT_EQ(bytes->size(), kMaxEncodedMediaFrame);
  EXPECT_EQ(decode_media_frame(*bytes), frame);
}

TEST(MediaFrame, RejectsMalformedInput) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  auto with = [](auto mutate) {
    auto bytes = kExampleBytes;
    mutate(bytes);
    return bytes;
  };
  // Offsets follow kExampleBytes: 17 and 18 hold the sender length, 19 starts the sender and 22 to
  // 25 the payload length; 18 bytes end inside the sender length, and 0xff never occurs in UTF-8.
  const Case cases[] = {
      {"empty", {}},
      {"kind 3", with([](auto& b) { b[0] = 3; })},
      {"shorter than header",
       std::vector<std::uint8_t>(kExampleBytes.begin(), kExampleBytes.begin() + 18)},
      {"one byte appended", with([](auto& b) { b.push_back(0); })},
      {"last byte removed", with([](auto& b) { b.pop_back(); })},
      {"sender length 0", with([](auto& b) { b[17] = 0; })},
      {"sender not UTF-8", with([](auto& b) { b[19] = 0xff; })},
      {"payload length beyond input", with([](auto& b) { b[22] = 5; })},
      {"payload length over the limit", with([](auto& b) {
         // Makes the payload length 0x00200001, one over the 2 MiB limit the validation cases
         // name, with only four payload bytes behind it.
         b[24] = 0x20;
         b[22] = 1;
       })},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_media_frame(c.bytes)) << c.name;

  // A sender length of 257 with enough bytes behind it.
  std::vector<std::uint8_t> long_sender(kExampleBytes.begin(), kExampleBytes.begin() + 17);
  // 0x01 0x01 reads as 257; 257 sender bytes and a zero payload length follow, so only the sender
  // limit can refuse it.
  long_sender.push_back(0x01);
  long_sender.push_back(0x01);
  long_sender.insert(long_sender.end(), 257, 'x');
  long_sender.insert(long_sender.end(), {0, 0, 0, 0});
  EXPECT_FALSE(decode_media_frame(long_sender));
}

}  // namespace
}  // namespace chat::media
