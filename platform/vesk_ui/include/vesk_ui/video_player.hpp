#pragma once
// A widget that shows an H.264 stream: fed access units, it decodes them with the call-video
// library's decoder and draws the newest picture, scaled to fit its bounds and centred.

#include <cstdint>
#include <memory>
#include <span>

#include "vesk_callstream/h264_decoder.hpp"
#include "vesk_callstream/video_picture.hpp"
#include "vesk_ui/image.hpp"
#include "vesk_ui/widget.hpp"

namespace vesk_ui {

// A decoded picture as an image the drawing code paints; none for an empty picture.
std::shared_ptr<const Image> image_from_video_picture(const vesk_callstream::VideoPicture& picture);

class VideoPlayer final : public Widget {
 public:
  std::string type_name() const override { return "vesk_ui::VideoPlayer"; }
  std::string short_type_name() const override { return "VideoPlayer"; }

  // Decodes one access unit; a picture it completes replaces the shown one. Units that do not
  // decode change nothing.
  void feed(std::span<const std::uint8_t> access_unit);
  // A picture has been decoded since the player was made or last cleared.
  bool has_stream() const { return picture_ != nullptr; }
  // Forgets the picture and the stream: the next stream starts from its first IDR.
  void clear();
  const std::shared_ptr<const Image>& picture() const { return picture_; }

  // Paints the newest picture into `bounds`; nothing without a stream.
  void draw(Scene& scene, const Rect& bounds, TextRenderer& text, const Theme& theme,
            DrawCtx& ctx) override;

 private:
  vesk_callstream::H264Decoder decoder_;
  std::shared_ptr<const Image> picture_;
};

}  // namespace vesk_ui
