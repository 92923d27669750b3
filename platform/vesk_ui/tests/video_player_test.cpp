/*
 * Checks that VideoPlayer decodes fed H.264 units into a picture and draws it fitted and centred
 * in its bounds. It also checks that image_from_video_picture builds the smaller copies once per
 * picture, that undecodable units leave the shown picture alone, and that clear drops it. The
 * helpers encode a four-colour quadrant picture with the encoder and compare scene pixels against
 * its colours.
 */
#include "vesk_ui/video_player.hpp"

#include <gtest/gtest.h>

#include "pictures.hpp"
#include "vesk_callstream/h264_encoder.hpp"
#include "vesk_ui/image.hpp"

namespace vesk_ui {
namespace {

using vesk_callstream::testing::kQuadrants;

// Encodes one quadrant picture as one unit. On failure it records a test failure and returns an
// empty unit, so the player is fed nothing decodable.
std::vector<std::uint8_t> encoded_quadrants(int width, int height) {
  auto encoder = vesk_callstream::H264Encoder::create(width, height, 30);
  EXPECT_TRUE(encoder);
  auto unit = encoder->encode(vesk_callstream::testing::quadrant_picture(width, height));
  EXPECT_TRUE(unit.ok());
  return unit.ok() ? unit.value() : std::vector<std::uint8_t>{};
}

// Each channel is scaled to 0–255 and allowed 16 either way for encoding and scaling losses; alpha
// must be fully opaque.
void expect_colour(Scene& scene, int x, int y, const vesk_callstream::testing::Rgb& rgb) {
  const Color c = scene.pixel(x, y);
  EXPECT_NEAR(c.r * 255, rgb[0], 16) << x << "," << y;
  EXPECT_NEAR(c.g * 255, rgb[1], 16) << x << "," << y;
  EXPECT_NEAR(c.b * 255, rgb[2], 16) << x << "," << y;
  EXPECT_NEAR(c.a, 1.0, 0.01);
}

TEST(VideoPlayer, DrawsTheNewestPictureFittedAndCentredInItsBounds) {
  VideoPlayer player;
  EXPECT_FALSE(player.has_stream());
  player.feed(encoded_quadrants(640, 480));
  ASSERT_TRUE(player.has_stream());
  EXPECT_EQ(player.picture()->width(), 640);

  Scene scene(300, 120);
  TextRenderer text;
  DrawCtx ctx{Affine::identity(), 1.0, {}};
  // 640 x 480 fits 200 x 100 at 100 px high: 133 px wide, from x = 83.3 to 216.7.
  player.draw(scene, {50, 10, 250, 110}, text, Theme::dark(), ctx);
  scene.flush();
  // The picture spans x 83.3–216.7 and y 10–110 with its centre at (150, 60), so x 110 and 190
  // fall in the left and right halves and y 30 and 90 in the top and bottom halves.
  expect_colour(scene, 110, 30, kQuadrants[0]);
  expect_colour(scene, 190, 30, kQuadrants[1]);
  expect_colour(scene, 110, 90, kQuadrants[2]);
  expect_colour(scene, 190, 90, kQuadrants[3]);
  // x 70 is inside the bounds, which start at 50, but left of the picture, so the letterbox margin
  // must stay unpainted.
  EXPECT_EQ(scene.pixel(70, 60).a, 0.0f) << "left of the picture";
  EXPECT_EQ(scene.pixel(230, 60).a, 0.0f) << "right of the picture";
  EXPECT_EQ(scene.pixel(150, 5).a, 0.0f) << "above the bounds";
}

TEST(VideoPlayer, ADecodedPictureIsMadeDrawableOnceWithItsSmallerCopies) {
  // Every frame paints the picture at some size; the copies it is read from when drawn small
  // are made here, once per picture, not while painting.
  const std::shared_ptr<const Image> image =
      image_from_video_picture({640, 480, vesk_callstream::testing::quadrant_picture(640, 480)});
  ASSERT_TRUE(image);
  // Each level halves the last: 320, 160, 80 and 40 wide.
  EXPECT_EQ(image->level_count(), 4);  // 320 x 240 down to 40 x 30
  // Scale 0.3 of 640 wants 192 px, and 160 is narrower, so the 320 level is expected; scale 0.1
  // wants 64, so the 80 level is expected.
  EXPECT_EQ(image->level_for_scale(0.3).width(), 320);
  EXPECT_EQ(image->level_for_scale(0.1).width(), 80);

  // Painted small into a tile it keeps its quadrants' colours.
  Scene scene(64, 48);
  // The 64 x 48 tile has the picture's 4:3 shape, so covering it crops nothing and each sampled
  // point lies inside one quadrant.
  paint_image_cover(scene, Affine::identity(), *image, {0, 0, 64, 48}, 0);
  scene.flush();
  expect_colour(scene, 12, 10, kQuadrants[0]);
  expect_colour(scene, 52, 10, kQuadrants[1]);
  expect_colour(scene, 12, 38, kQuadrants[2]);
  expect_colour(scene, 52, 38, kQuadrants[3]);
}

TEST(VideoPlayer, UnitsThatDoNotDecodeKeepTheShownPictureAndClearForgetsIt) {
  VideoPlayer player;
  const std::vector<std::uint8_t> garbage(300, 0x42);
  // Garbage before any good unit leaves the player with no stream.
  player.feed(garbage);
  EXPECT_FALSE(player.has_stream());
  player.feed(encoded_quadrants(320, 240));
  const auto shown = player.picture();
  player.feed(garbage);
  // The same picture object is kept, not a new one.
  EXPECT_EQ(player.picture(), shown);

  player.clear();
  EXPECT_FALSE(player.has_stream());
  Scene scene(40, 40);
  TextRenderer text;
  DrawCtx ctx{Affine::identity(), 1.0, {}};
  player.draw(scene, {0, 0, 40, 40}, text, Theme::dark(), ctx);
  scene.flush();
  EXPECT_EQ(scene.pixel(20, 20).a, 0.0f);

  // A different size after clearing shows that the old stream's state is not reused.
  player.feed(encoded_quadrants(160, 120));
  ASSERT_TRUE(player.has_stream()) << "a new stream after clearing shows from its IDR";
  EXPECT_EQ(player.picture()->width(), 160);
}

}  // namespace
}  // namespace vesk_ui
