/*
 * Tests the video stream's sender and receiver. The sender paces offered RGBA pictures to its
 * frame rate and answers with a numbered chunk, Paced or a FrameError. The receiver turns chunks
 * back into pictures: it shows nothing after a lost chunk until the next keyframe, and it drops
 * malformed chunks without stopping the stream. A last test checks the chunk header's byte layout.
 */
#include "vesk_callstream/video_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "pictures.hpp"

namespace vesk_callstream {
namespace {

using namespace std::chrono_literals;
using testing::expect_quadrants;
using testing::quadrant_picture;

constexpr int kW = 1280, kH = 960;

// A chunk kept together with when it was sent, measured from the stream's start.
struct Sent {
  Clock::duration at;
  std::vector<std::uint8_t> chunk;
};

// Offers the same picture every `step` for `length` and keeps what the sender gives.
std::vector<Sent> send_for(VideoStreamSender& sender, const std::vector<std::uint8_t>& rgba,
                           Clock::duration length, Clock::duration step) {
  std::vector<Sent> sent;
  const Clock::time_point start{};
  for (auto t = Clock::duration::zero(); t < length; t += step) {
    auto answer = sender.offer(rgba, start + t);
    if (auto* chunk = std::get_if<std::vector<std::uint8_t>>(&answer)) {
      sent.push_back({t, std::move(*chunk)});
    } else {
      // Any answer other than a chunk must be Paced, so a FrameError here fails the test.
      EXPECT_TRUE(std::holds_alternative<Paced>(answer));
    }
  }
  return sent;
}

TEST(VideoStreamSender, PacesToThirtyPicturesASecondAndNumbersItsChunks) {
  auto sender = VideoStreamSender::create(kW, kH, 30);
  ASSERT_TRUE(sender);
  const auto rgba = quadrant_picture(kW, kH);
  // Offered at 100 Hz, then at 20 Hz (slower than the rate: every offer is sent).
  const auto fast = send_for(*sender, rgba, 1s, 10ms);
  // 100 offers in one second at a rate of 30 should give about 30 chunks. Their indexes run from 0
  // without gaps, and only the first is a keyframe.
  EXPECT_GE(fast.size(), 29u);
  EXPECT_LE(fast.size(), 31u);
  for (std::size_t i = 0; i < fast.size(); ++i) {
    auto header = parse_chunk_header(fast[i].chunk);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->index, i);
    EXPECT_EQ(header->width, kW);
    EXPECT_EQ(header->height, kH);
    EXPECT_EQ(header->keyframe, i == 0) << i;
    if (i > 0) {
      EXPECT_GE(fast[i].at - fast[i - 1].at, 30ms);
    }
  }
}

TEST(VideoStreamSender, OffersSlowerThanTheRateAreAllSent) {
  auto sender = VideoStreamSender::create(320, 240, 30);
  ASSERT_TRUE(sender);
  // 20 offers 50 ms apart are slower than 30 a second, so none is paced.
  EXPECT_EQ(send_for(*sender, quadrant_picture(320, 240), 1s, 50ms).size(), 20u);
}

TEST(VideoStreamSender, APictureOfAnotherSizeIsAnError) {
  auto sender = VideoStreamSender::create(kW, kH, 30);
  ASSERT_TRUE(sender);
  auto answer = sender->offer(quadrant_picture(640, 480), Clock::time_point{});
  ASSERT_TRUE(std::holds_alternative<FrameError>(answer));
  EXPECT_EQ(std::get<FrameError>(answer).text(),
            "picture of 1228800 bytes, expected 1280 x 960 RGBA (4915200 bytes)");
  EXPECT_FALSE(VideoStreamSender::create(kW, kH, 0));
}

TEST(VideoStreamReceiver, ShowsTheSentScreenAndWaitsForAnIdrAfterAGap) {
  auto sender = VideoStreamSender::create(kW, kH, 30);
  ASSERT_TRUE(sender);
  const auto sent = send_for(*sender, quadrant_picture(kW, kH), 2500ms, 33ms);
  VideoStreamReceiver receiver;
  std::vector<bool> shown;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // Skips chunk 5 as if lost. From then on the receiver must show nothing until the next
    // keyframe chunk.
    if (i == 5) {
      shown.push_back(false);
      continue;  // lost on the way
    }
    auto pictures = receiver.push(sent[i].chunk);
    ASSERT_LE(pictures.size(), 1u);
    shown.push_back(!pictures.empty());
    if (!pictures.empty()) {
      EXPECT_EQ(pictures[0].width, kW);
      EXPECT_EQ(pictures[0].height, kH);
      if (i == 0) expect_quadrants(pictures[0]);
    }
  }
  std::size_t next_key = 0;
  // Looks for the first keyframe after chunk 0, stopping once one is found.
  for (std::size_t i = 1; i < sent.size() && next_key == 0; ++i) {
    if (parse_chunk_header(sent[i].chunk)->keyframe) next_key = i;
  }
  ASSERT_GT(next_key, 6u) << "an IDR came within two seconds";
  EXPECT_LE(sent[next_key].at, kKeyframeInterval);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(shown[i], i < 5 || i >= next_key) << "chunk " << i;
  }
}

TEST(VideoStreamReceiver, GarbageGivesNoPictureAndDoesNotStopTheStream) {
  auto sender = VideoStreamSender::create(320, 240, 30);
  ASSERT_TRUE(sender);
  const auto sent = send_for(*sender, quadrant_picture(320, 240), 100ms, 33ms);
  ASSERT_GE(sent.size(), 2u);
  const auto& key = sent[0].chunk;

  auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> values) {
    auto chunk = key;
    // Copies the keyframe chunk and overwrites bytes from offset `at`; for example, with(0, {2})
    // sets byte 0 to 2.
    std::copy(values.begin(), values.end(), chunk.begin() + static_cast<std::ptrdiff_t>(at));
    return chunk;
  };
  std::vector<std::uint8_t> noise(key.size());
  std::mt19937 random(3);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  auto noisy_body = key;
  // Flips every 7th byte of the body, starting 30 bytes past the header.
  for (std::size_t i = kChunkHeaderSize + 30; i < noisy_body.size(); i += 7) noisy_body[i] ^= 0xa5;
  auto wrong_size = key;
  wrong_size[2] = 0x80;  // announces 640 wide; the picture is 320

  const std::vector<std::vector<std::uint8_t>> cases{
      {},
      std::vector<std::uint8_t>(key.begin(), key.begin() + 9),
      std::vector<std::uint8_t>(key.begin(), key.begin() + kChunkHeaderSize),
      with(0, {2}),     // unknown version
      with(1, {0x03}),  // unknown flag
      with(2, {0, 0}),  // width 0
      noise,
      noisy_body,
      wrong_size,
      sent[1].chunk,  // a P picture with no IDR before it
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    // Each case gets a fresh receiver. After the bad chunk, the receiver must still show the
    // keyframe chunk.
    VideoStreamReceiver receiver;
    EXPECT_TRUE(receiver.push(cases[c]).empty()) << "case " << c;
    auto pictures = receiver.push(key);
    ASSERT_EQ(pictures.size(), 1u) << "case " << c << ": the next IDR shows again";
    expect_quadrants(pictures[0]);
  }
}

TEST(ChunkHeader, ParsesTheDocumentedLayout) {
  // Byte 0 is 1 and byte 1 is 1 (keyframe). Width is little-endian 00 05 = 1280, height c0 03 =
  // 960, and index 07 00 00 01 = 0x01000007.
  const std::vector<std::uint8_t> bytes{1, 1, 0x00, 0x05, 0xc0, 0x03, 0x07, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(parse_chunk_header(bytes),
            (ChunkHeader{.keyframe = true, .width = 1280, .height = 960, .index = 0x01000007}));
  auto too_wide = bytes;
  // Bytes 01 10 make the width 0x1001 = 4097, which is refused.
  too_wide[3] = 0x10;
  too_wide[2] = 0x01;  // 4097
  EXPECT_FALSE(parse_chunk_header(too_wide));
}

}  // namespace
}  // namespace vesk_callstream
