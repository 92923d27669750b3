#include "vesk_callstream/video_picture.hpp"

#include <libyuv/convert_argb.h>

namespace vesk_callstream {

void copy_picture_as_bgra(const VideoPicture& picture, std::uint8_t* dst, int dst_stride) {
  // libyuv's ABGR is R, G, B, A in memory and its ARGB is B, G, R, A.
  libyuv::ABGRToARGB(picture.rgba.data(), picture.width * 4, dst, dst_stride, picture.width,
                     picture.height);
}

}  // namespace vesk_callstream
