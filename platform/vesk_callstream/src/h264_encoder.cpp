/*
 * Wraps an openh264 encoder that turns RGBA pictures into Annex B access units. create checks the
 * size and rate, configures a single-layer, single-slice, bitrate-controlled encoder, and sizes an
 * I420 buffer that every encode call reuses. encode converts the picture into that buffer and
 * decides from the clock and any pending request whether to force an IDR. It then concatenates
 * every layer's NAL bytes. contains_idr scans a finished unit for an IDR slice so a caller can
 * mark it.
 */
#include "vesk_callstream/h264_encoder.hpp"

#include <libyuv/convert.h>
#include <wels/codec_api.h>

#include <algorithm>
#include <string>

#include "vesk_callstream/video_picture.hpp"

namespace vesk_callstream {
namespace {

// Uninitialize runs before destruction, so an EncoderPtr dropped on a failed create releases the
// encoder the same way as a finished one.
struct EncoderDeleter {
  void operator()(ISVCEncoder* encoder) const {
    encoder->Uninitialize();
    WelsDestroySVCEncoder(encoder);
  }
};
using EncoderPtr = std::unique_ptr<ISVCEncoder, EncoderDeleter>;

// About a tenth of a bit per pixel and frame: enough for a clear face at 640 x 480 and for
// text on a shared screen at 1280 x 960.
int target_bitrate(int width, int height, std::uint32_t fps) {
  // At 640 x 480 and 30 fps this gives 921,600 bits per second. 16 x 16 at 1 fps gives 25.6 and is
  // raised to 200,000, and 4096 x 4096 at 240 fps is cut to 12,000,000. Clamping the double before
  // the cast keeps the int from overflowing.
  const double bits = static_cast<double>(width) * height * fps * 0.1;
  return static_cast<int>(std::clamp(bits, 200'000.0, 12'000'000.0));
}

// Sides must be even because the I420 chroma planes are half the width and half the height.
bool valid_side(int side) {
  return side >= 16 && side <= kMaxVideoSide && side % 2 == 0;
}

}  // namespace

struct H264Encoder::State {
  EncoderPtr encoder;
  int width = 0;
  int height = 0;
  Clock::duration period{};  // between two pictures at the nominal rate
  // Reused conversion buffer: the Y plane, then U, then V.
  std::vector<std::uint8_t> i420;
  // Time of the first encoded picture; uiTimeStamp counts milliseconds from it.
  std::optional<Clock::time_point> first_picture;
  // Empty until an IDR comes out, which makes the first picture a keyframe.
  std::optional<Clock::time_point> last_keyframe;
  // Cleared only when an IDR is actually produced, so a skipped picture keeps the request pending.
  bool keyframe_requested = false;
};

H264Encoder::H264Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
H264Encoder::H264Encoder(H264Encoder&&) noexcept = default;
H264Encoder& H264Encoder::operator=(H264Encoder&&) noexcept = default;
H264Encoder::~H264Encoder() = default;

std::optional<H264Encoder> H264Encoder::create(int width, int height, std::uint32_t fps) {
  // Rates above 240 are refused as well as zero.
  if (!valid_side(width) || !valid_side(height) || fps == 0 || fps > 240) return std::nullopt;
  ISVCEncoder* raw = nullptr;
  if (WelsCreateSVCEncoder(&raw) != 0 || raw == nullptr) return std::nullopt;
  EncoderPtr encoder(raw);

  int trace = WELS_LOG_ERROR;
  encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace);

  SEncParamExt params{};
  encoder->GetDefaultParams(&params);
  // Real-time camera mode for the screen too: about half the encoder time of the screen
  // content mode, on the main thread's frame budget.
  params.iUsageType = CAMERA_VIDEO_REAL_TIME;
  params.iPicWidth = width;
  params.iPicHeight = height;
  params.iTargetBitrate = target_bitrate(width, height, fps);
  params.iMaxBitrate = UNSPECIFIED_BIT_RATE;
  params.iRCMode = RC_BITRATE_MODE;
  params.fMaxFrameRate = static_cast<float>(fps);
  params.iTemporalLayerNum = 1;
  params.iSpatialLayerNum = 1;
  // IDRs are forced by time (the picture rate follows the caller's frame cycle).
  params.uiIntraPeriod = 0;
  params.iNumRefFrame = 1;
  params.eSpsPpsIdStrategy = CONSTANT_ID;
  params.bEnableFrameSkip = false;
  params.iMultipleThreadIdc = 1;
  params.iComplexityMode = LOW_COMPLEXITY;
  SSpatialLayerConfig& layer = params.sSpatialLayers[0];
  layer.iVideoWidth = width;
  layer.iVideoHeight = height;
  layer.fFrameRate = static_cast<float>(fps);
  layer.iSpatialBitrate = params.iTargetBitrate;
  layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
  layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  // On failure the EncoderPtr goes out of scope and destroys the encoder.
  if (encoder->InitializeExt(&params) != cmResultSuccess) return std::nullopt;

  int format = videoFormatI420;
  // Matches the layout that encode writes into i420 for every picture.
  encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);

  auto state = std::make_unique<State>();
  state->encoder = std::move(encoder);
  state->width = width;
  state->height = height;
  // At 30 fps this is about 33.3 ms, added to the time since the last IDR when deciding on a
  // keyframe.
  state->period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  // For 640 x 480: 307,200 Y bytes plus 76,800 each for U and V, 460,800 in all.
  state->i420.resize(static_cast<std::size_t>(width) * height * 3 / 2);
  return H264Encoder(std::move(state));
}

int H264Encoder::width() const {
  return state_->width;
}
int H264Encoder::height() const {
  return state_->height;
}

void H264Encoder::request_keyframe() {
  state_->keyframe_requested = true;
}

Result<std::vector<std::uint8_t>> H264Encoder::encode(std::span<const std::uint8_t> rgba) {
  return encode(rgba, Clock::now());
}

Result<std::vector<std::uint8_t>> H264Encoder::encode(std::span<const std::uint8_t> rgba,
                                                      Clock::time_point now) {
  State& s = *state_;
  const std::size_t expected = rgba_size(s.width, s.height);
  if (rgba.size() != expected) {
    return FrameError("picture of " + std::to_string(rgba.size()) + " bytes, expected " +
                      std::to_string(s.width) + " x " + std::to_string(s.height) + " RGBA (" +
                      std::to_string(expected) + " bytes)");
  }

  std::uint8_t* y = s.i420.data();
  std::uint8_t* u = y + static_cast<std::size_t>(s.width) * s.height;
  // For 640 x 480, U starts at 307,200 and V at 384,000.
  std::uint8_t* v = u + static_cast<std::size_t>(s.width / 2) * (s.height / 2);
  // libyuv names formats by the order of a little-endian word: its ABGR is R, G, B, A bytes.
  libyuv::ABGRToI420(rgba.data(), s.width * 4, y, s.width, u, s.width / 2, v, s.width / 2, s.width,
                     s.height);

  if (!s.first_picture) s.first_picture = now;
  // This picture is an IDR when the next one, a period later, would come too late for it.
  const bool keyframe_due = s.keyframe_requested || !s.last_keyframe || now < *s.last_keyframe ||
                            now - *s.last_keyframe + s.period > kKeyframeInterval;
  // With a 33.3 ms period and the last IDR at 0 s, a picture at 1.97 s gives 2.003 s > 2 s and is
  // forced to an IDR; one at 1.96 s is not. A time earlier than the last IDR also forces one.
  if (keyframe_due) s.encoder->ForceIntraFrame(true);

  SSourcePicture picture{};
  picture.iColorFormat = videoFormatI420;
  picture.iPicWidth = s.width;
  picture.iPicHeight = s.height;
  picture.iStride[0] = s.width;
  picture.iStride[1] = s.width / 2;
  picture.iStride[2] = s.width / 2;
  picture.pData[0] = y;
  picture.pData[1] = u;
  picture.pData[2] = v;
  // A time before the first picture gives 0 instead of a negative stamp.
  picture.uiTimeStamp = std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(now - *s.first_picture).count());

  SFrameBSInfo info{};
  if (s.encoder->EncodeFrame(&picture, &info) != cmResultSuccess) {
    return FrameError("the H.264 encoder failed on a " + std::to_string(s.width) + " x " +
                      std::to_string(s.height) + " picture");
  }
  std::vector<std::uint8_t> out;
  // A skipped or invalid frame gives an empty vector and leaves the IDR bookkeeping untouched, so
  // a due keyframe stays due.
  if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) {
    return out;
  }
  out.reserve(static_cast<std::size_t>(std::max(info.iFrameSizeInBytes, 0)));
  // Each layer's NAL lengths are summed to find how many bytes of pBsBuf belong to it, and those
  // bytes are copied as they stand.
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layer = info.sLayerInfo[l];
    std::size_t bytes = 0;
    for (int n = 0; n < layer.iNalCount; ++n)
      bytes += static_cast<std::size_t>(layer.pNalLengthInByte[n]);
    out.insert(out.end(), layer.pBsBuf, layer.pBsBuf + bytes);
  }
  // Only a produced IDR restarts the two-second window and clears a request.
  if (info.eFrameType == videoFrameTypeIDR) {
    s.last_keyframe = now;
    s.keyframe_requested = false;
  }
  return out;
}

namespace {

// Calls `visit(type)` for every NAL unit behind a three- or four-byte start code.
template <class Visit>
void for_each_nal_type(std::span<const std::uint8_t> unit, Visit&& visit) {
  // Stopping three bytes before the end keeps unit[i + 3], the NAL header byte, in range. A
  // four-byte start code is found at its last three bytes.
  for (std::size_t i = 0; i + 3 < unit.size(); ++i) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
      // The low five bits of a NAL header are its type.
      visit(unit[i + 3] & 0x1f);
      // With the loop's ++i, scanning resumes at the header byte.
      i += 2;
    }
  }
}

}  // namespace

bool contains_idr(std::span<const std::uint8_t> access_unit) {
  bool idr = false;
  for_each_nal_type(access_unit, [&](int type) { idr = idr || type == 5; });
  return idr;
}

}  // namespace vesk_callstream
