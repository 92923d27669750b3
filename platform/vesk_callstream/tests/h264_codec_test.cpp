/*
 * Tests the H.264 encoder and decoder together: pictures of four flat colour quadrants are
 * encoded, scanned for the NAL unit types they carry, and decoded again to check size and colours.
 * Other tests check that the encoder puts an IDR with parameter sets at least every keyframe
 * interval, refuses bad sizes, and that the decoder drops broken units and recovers at the next
 * IDR. The decoder must also follow a stream whose size changes, and pictures must copy into BGRA
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "pictures.hpp"
#include "vesk_callstream/h264_decoder.hpp"
#include "vesk_callstream/h264_encoder.hpp"

namespace vesk_callstream {
namespace {

using namespace std::chrono_literals;
using testing::expect_quadrants;
using testing::quadrant_picture;

// Lists the type of each NAL unit after a 00 00 01 start code. A four-byte start code 00 00 00 01
// is found one byte later, so it is counted too.
std::vector<int> nal_types(const std::vector<std::uint8_t>& unit) {
  std::vector<int> types;
  // Stopping while i + 3 < size keeps the type byte in range. For example, a 4-byte unit {0, 0, 1,
  // 0x67} is checked only at i = 0 and gives type 7.
  for (std::size_t i = 0; i + 3 < unit.size(); ++i) {
    // The type is the low five bits of the byte after the start code, so 0x65 gives 5 and 0x67
    // gives 7.
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) types.push_back(unit[i + 3] & 0x1f);
  }
  return types;
}

std::vector<std::uint8_t> encode_ok(H264Encoder& encoder, const std::vector<std::uint8_t>& rgba,
                                    Clock::time_point now) {
  auto out = encoder.encode(rgba, now);
  // Records a failed encode without ending the test.
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().text());
  // On failure it returns an empty unit, so the caller's own checks still run.
  return out.ok() ? out.value() : std::vector<std::uint8_t>{};
}

TEST(H264Codec, RoundTripKeepsColoursAndTheFirstUnitCarriesItsParameterSets) {
  auto encoder = H264Encoder::create(640, 480, 30);
  ASSERT_TRUE(encoder);
  H264Decoder decoder;
  const auto rgba = quadrant_picture(640, 480);
  const Clock::time_point start{};
  for (int i = 0; i < 5; ++i) {
    // Pictures are 33 ms apart. Only the first unit may be an IDR, and it must also carry SPS
    // (type 7) and PPS (type 8).
    const auto unit = encode_ok(*encoder, rgba, start + i * 33ms);
    ASSERT_FALSE(unit.empty());
    if (i == 0) {
      const auto types = nal_types(unit);
      EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end()) << "SPS";
      EXPECT_NE(std::find(types.begin(), types.end(), 8), types.end()) << "PPS";
      EXPECT_TRUE(contains_idr(unit));
    } else {
      EXPECT_FALSE(contains_idr(unit)) << "picture " << i;
    }
    auto decoded = decoder.decode(unit);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    // Each unit must give a picture right away, with no decoder delay.
    ASSERT_TRUE(decoded.value()) << "picture " << i << " decodes at once";
    EXPECT_EQ(decoded.value()->width, 640);
    EXPECT_EQ(decoded.value()->height, 480);
    ASSERT_EQ(decoded.value()->rgba.size(), rgba.size());
    expect_quadrants(*decoded.value());
  }
}

TEST(H264Codec, AnIdrWithParameterSetsComesAtLeastEveryTwoSeconds) {
  auto encoder = H264Encoder::create(320, 240, 30);
  ASSERT_TRUE(encoder);
  const auto rgba = quadrant_picture(320, 240);
  const Clock::time_point start{};
  std::vector<Clock::duration> keyframes;
  // Encodes 70 pictures, 100 ms apart, over seven seconds.
  for (auto t = 0ms; t < 7s; t += 100ms) {
    const auto unit = encode_ok(*encoder, rgba, start + t);
    if (contains_idr(unit)) {
      const auto types = nal_types(unit);
      EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end()) << "SPS with every IDR";
      keyframes.push_back(t);
    }
  }
  ASSERT_GE(keyframes.size(), 3u);
  EXPECT_EQ(keyframes.front(), 0ms);
  for (std::size_t i = 1; i < keyframes.size(); ++i) {
    EXPECT_LE(keyframes[i] - keyframes[i - 1], kKeyframeInterval);
  }
  // Fewer than seven IDRs in 70 pictures shows that the encoder does not make every picture a key.
  EXPECT_LT(keyframes.size(), 7u) << "not every picture is an IDR";

  // A requested keyframe must come at once, even though the last timed IDR was less than one
  // interval ago.
  encoder->request_keyframe();
  EXPECT_TRUE(contains_idr(encode_ok(*encoder, rgba, start + 7s)));
}

TEST(H264Codec, EncoderRefusesBadSizesAndPicturesOfTheWrongSize) {
  EXPECT_FALSE(H264Encoder::create(0, 480, 30));
  // Refuses a width of 641, a frame rate of 0 and a width of 8192.
  EXPECT_FALSE(H264Encoder::create(641, 480, 30));
  EXPECT_FALSE(H264Encoder::create(640, 480, 0));
  EXPECT_FALSE(H264Encoder::create(8192, 480, 30));

  auto encoder = H264Encoder::create(640, 480, 30);
  ASSERT_TRUE(encoder);
  // One byte short: 640 × 480 × 4 = 1228800, minus 1, which matches the byte count in the error
  // text.
  const std::vector<std::uint8_t> short_picture(640 * 480 * 4 - 1);
  auto out = encoder->encode(short_picture);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().text(),
            "picture of 1228799 bytes, expected 640 x 480 RGBA (1228800 bytes)");
}

// Units of a short stream: an IDR and a few P pictures.
std::vector<std::vector<std::uint8_t>> stream_of(int width, int height, int count) {
  auto encoder = H264Encoder::create(width, height, 30);
  EXPECT_TRUE(encoder);
  std::vector<std::vector<std::uint8_t>> units;
  const Clock::time_point start{};
  for (int i = 0; i < count; ++i) {
    // A moving stripe so that P pictures carry data.
    auto rgba = quadrant_picture(width, height);
    for (int y = 0; y < height; ++y)
      rgba[(static_cast<std::size_t>(y) * width + (i * 7) % width) * 4] = 0;
    units.push_back(encode_ok(*encoder, rgba, start + i * 33ms));
  }
  return units;
}

TEST(H264Codec, CorruptAndTruncatedUnitsAreDroppedAndTheNextIdrRecovers) {
  const auto units = stream_of(320, 240, 4);
  // The fixed seed makes the noise the same on every run.
  std::mt19937 random(7);
  std::vector<std::vector<std::uint8_t>> bad;
  bad.push_back(
      std::vector<std::uint8_t>(units[0].begin(), units[0].begin() + units[0].size() / 2));
  auto flipped = units[0];
  // Flips every 13th byte from offset 40 onward, leaving the first bytes intact.
  for (std::size_t i = 40; i < flipped.size(); i += 13) flipped[i] ^= 0x5a;
  bad.push_back(flipped);
  std::vector<std::uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  bad.push_back(noise);
  bad.push_back({0, 0, 0, 1});
  bad.push_back({0, 0, 0, 1, 0x65});  // an IDR slice header cut off
  bad.push_back(units[2]);            // a P picture without its references

  for (std::size_t i = 0; i < bad.size(); ++i) {
    // Each bad unit gets a fresh decoder. The next call then checks that this same decoder still
    // shows the good IDR, within a looser tolerance of 16.
    H264Decoder decoder;
    auto result = decoder.decode(bad[i]);
    // Either refused or nothing shown; a picture from a broken unit would be garbage.
    if (result.ok() && result.value()) {
      ADD_FAILURE() << "bad unit " << i << " gave a picture";
    }
    auto recovered = decoder.decode(units[0]);
    ASSERT_TRUE(recovered.ok()) << "case " << i << ": " << recovered.error().text();
    ASSERT_TRUE(recovered.value()) << "case " << i;
    expect_quadrants(*recovered.value(), 16);
  }
}

TEST(H264Codec, DecoderFollowsAStreamThatChangesSize) {
  // One decoder takes all three streams. Each stream comes from a new encoder, so it opens with an
  // IDR at its own size.
  H264Decoder decoder;
  for (auto [w, h] : {std::pair{320, 240}, std::pair{640, 480}, std::pair{160, 120}}) {
    int pictures = 0;
    for (const auto& unit : stream_of(w, h, 3)) {
      auto decoded = decoder.decode(unit);
      ASSERT_TRUE(decoded.ok()) << w << "x" << h << ": " << decoded.error().text();
      if (!decoded.value()) continue;
      ++pictures;
      EXPECT_EQ(decoded.value()->width, w);
      EXPECT_EQ(decoded.value()->height, h);
      expect_quadrants(*decoded.value(), 16);
    }
    // All three pictures of each size must decode. The size change must lose none of them.
    EXPECT_EQ(pictures, 3) << w << "x" << h;
  }
}

TEST(H264Codec, EmptyUnitGivesNothing) {
  H264Decoder decoder;
  // Empty input is not an error; it just gives no picture.
  auto result = decoder.decode({});
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result.value());
}

TEST(VideoPicture, CopiesAsCairoByteOrder) {
  VideoPicture picture{2, 1, {10, 20, 30, 255, 1, 2, 3, 255}};
  std::vector<std::uint8_t> bgra(8);
  copy_picture_as_bgra(picture, bgra.data(), 8);
  // Red and blue trade places and alpha stays. For example, RGBA 10, 20, 30 becomes 30, 20, 10.
  EXPECT_EQ(bgra, (std::vector<std::uint8_t>{30, 20, 10, 255, 3, 2, 1, 255}));
}

}  // namespace
}  // namespace vesk_callstream
