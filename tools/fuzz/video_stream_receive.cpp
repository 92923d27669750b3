// Any bytes as a sequence of chunks (a 16-bit length before each): the receiver never crashes
// and only gives pictures of the size their chunk announced.
#include <cstdlib>

#include "vesk_callstream/video_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk_callstream::VideoStreamReceiver receiver;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    const std::span<const std::uint8_t> chunk(data + at, std::min(length, size - at));
    at += chunk.size();
    const auto header = vesk_callstream::parse_chunk_header(chunk);
    for (const auto& picture : receiver.push(chunk)) {
      if (!header || picture.width != header->width || picture.height != header->height ||
          picture.rgba.size() != vesk_callstream::rgba_size(picture.width, picture.height)) {
        std::abort();
      }
    }
  }
  return 0;
}
