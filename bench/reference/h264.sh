#!/usr/bin/env bash
# Reference figures for the call-video benchmark: GStreamer's openh264 elements on the same
# pictures (videotestsrc's moving ball and its snow), encoder set like ours (low complexity, about 0.1 bit per
# pixel and picture, one thread). Prints milliseconds per picture: the pipeline's wall time less
# that of the same pipeline without the codec, over 300 pictures.
set -euo pipefail

if ! gst-inspect-1.0 openh264enc >/dev/null 2>&1; then
  echo "h264 reference: openh264enc is not installed; skipped"
  exit 0
fi

frames=300
run_ms() {
  local start end
  start=$(date +%s%N)
  # openh264enc reports an error when it is flushed at the end of the stream; it is harmless.
  gst-launch-1.0 -q "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

figures() {
  local pattern=$1 w=$2 h=$3 bitrate=$4
  local src="videotestsrc pattern=$pattern num-buffers=$frames ! video/x-raw,format=I420,width=$w,height=$h,framerate=30/1"
  local enc="openh264enc complexity=low rate-control=bitrate bitrate=$bitrate gop-size=60 multi-thread=1 enable-frame-skip=false"
  # shellcheck disable=SC2086
  local base encode both
  base=$(run_ms $src ! fakesink)
  encode=$(run_ms $src ! $enc ! fakesink)
  both=$(run_ms $src ! $enc ! openh264dec ! fakesink)
  awk -v n=$frames -v b="$base" -v e="$encode" -v d="$both" -v w="$w" -v h="$h" -v p="$pattern" 'BEGIN {
    printf "%s %dx%d: openh264enc %.2f ms per picture, openh264dec %.2f ms per picture\n",
           p, w, h, (e - b) / n, (d - e) / n }'
}

for pattern in ball snow; do
  figures $pattern 640 480 921600
  figures $pattern 1280 960 3686400
done
