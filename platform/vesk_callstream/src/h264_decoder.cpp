#include "vesk_callstream/h264_decoder.hpp"

#include <libyuv/convert_argb.h>
#include <wels/codec_api.h>

#include <limits>
#include <string>

#include "vesk_callstream/h264_encoder.hpp"

namespace vesk_callstream {
namespace {

struct DecoderDeleter {
  void operator()(ISVCDecoder* decoder) const {
    decoder->Uninitialize();
    WelsDestroyDecoder(decoder);
  }
};
using DecoderPtr = std::unique_ptr<ISVCDecoder, DecoderDeleter>;

DecoderPtr new_openh264_decoder() {
  ISVCDecoder* raw = nullptr;
  if (WelsCreateDecoder(&raw) != 0 || raw == nullptr) return nullptr;
  DecoderPtr decoder(raw);
  // Corrupt input is expected here (loss, a peer that sends garbage); it is not worth a log.
  int trace = WELS_LOG_QUIET;
  decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &trace);
  SDecodingParam params{};
  // No guessed pictures: after loss the stream shows nothing new until the next IDR.
  params.eEcActiveIdc = ERROR_CON_DISABLE;
  params.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (decoder->Initialize(&params) != cmResultSuccess) return nullptr;
  return decoder;
}

std::string state_text(long state) {
  std::string text = "corrupt H.264 access unit (decoder state 0x";
  constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  for (unsigned long v = static_cast<unsigned long>(state); v != 0 || digits.empty(); v >>= 4) {
    digits.insert(digits.begin(), kHex[v & 0xf]);
  }
  return text + digits + ")";
}

}  // namespace

struct H264Decoder::State {
  DecoderPtr decoder;
};

H264Decoder::H264Decoder() : state_(std::make_unique<State>()) {}
H264Decoder::H264Decoder(H264Decoder&&) noexcept = default;
H264Decoder& H264Decoder::operator=(H264Decoder&&) noexcept = default;
H264Decoder::~H264Decoder() = default;

Result<std::optional<VideoPicture>> H264Decoder::decode(std::span<const std::uint8_t> access_unit) {
  if (access_unit.empty()) return std::optional<VideoPicture>{};
  if (access_unit.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return FrameError("H.264 access unit too large");
  }
  if (!state_->decoder) state_->decoder = new_openh264_decoder();
  if (!state_->decoder) return FrameError("the H.264 decoder could not be created");

  unsigned char* planes[3] = {nullptr, nullptr, nullptr};
  SBufferInfo info{};
  const DECODING_STATE status = state_->decoder->DecodeFrameNoDelay(
      access_unit.data(), static_cast<int>(access_unit.size()), planes, &info);
  if (status & (dsOutOfMemory | dsInitialOptExpected)) {
    // The decoder is in no state to go on; the next unit starts a fresh one.
    state_->decoder.reset();
    return FrameError(state_text(status));
  }
  if (info.iBufferStatus != 1) {
    if (status != dsErrorFree && status != dsFramePending) return FrameError(state_text(status));
    return std::optional<VideoPicture>{};
  }

  const SSysMEMBuffer& layout = info.UsrData.sSystemBuffer;
  const int width = layout.iWidth;
  const int height = layout.iHeight;
  if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide ||
      planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) {
    return FrameError("H.264 picture of an unusable size");
  }
  VideoPicture picture{width, height, std::vector<std::uint8_t>(rgba_size(width, height))};
  // The decoder pads its rows; the strides say by how much. libyuv's ABGR is R, G, B, A bytes.
  libyuv::I420ToABGR(planes[0], layout.iStride[0], planes[1], layout.iStride[1], planes[2],
                     layout.iStride[1], picture.rgba.data(), width * 4, width, height);
  return std::optional<VideoPicture>(std::move(picture));
}

}  // namespace vesk_callstream
