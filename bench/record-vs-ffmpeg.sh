#!/usr/bin/env bash
# Recording at 1280x720 alongside the demo, in one go on one machine: the demo alone, the demo
# recorded with MJPEG and with HuffYUV (vantor-render --record, the recorder in the chain, so the
# engine runs at the pace of the slower of the two), and ffmpeg encoding the same frames (the
# demo's frames recorded once uncompressed, then read back and encoded by ffmpeg alone, in the
# pixel formats the recorder gives each encoder and with FFmpeg's threads as the recorder has them). Frames per second are frames over the whole process's
# wall time; CPU is user plus system time of the process.
#
#   bench/record-vs-ffmpeg.sh [BUILD_DIR]        (default: build)
#
# FRAMES sets the frames per run (default 300).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
render=$build/bin/vantor-render
demo=$here/../examples/demo.vtp
frames=${FRAMES:-300}
[ -x "$render" ] || { echo "record-vs-ffmpeg: $render is not built" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "record-vs-ffmpeg: no ffmpeg; run scripts/install-deps.sh" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# shellcheck source=timed.sh
source "$(dirname "$0")/timed.sh"

# report NAME OUT: one line of frames per second and CPU seconds.
report() {
  read -r wall user sys <"$2"
  awk -v n="$1" -v f="$frames" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%-34s %8.1f fps  %7.2f s CPU (%.0f%% of one core)\n", n, f / w, u + s, (u + s) / w * 100 }'
}

size=(--size 1280x720 -n "$frames")
echo "1280x720, $frames frames, $(nproc) processors"
timed "$tmp/alone" "$render" "${size[@]}" "$demo"
report "demo alone" "$tmp/alone"
for codec in mjpeg huffyuv; do
  timed "$tmp/rec-$codec" "$render" "${size[@]}" --record "$tmp/$codec.avi" --codec "$codec" "$demo"
  report "demo recorded, $codec" "$tmp/rec-$codec"
done
# The same frames, for ffmpeg to encode on its own.
"$render" "${size[@]}" --record "$tmp/raw.avi" --codec rawvideo "$demo" >/dev/null 2>&1
for codec in mjpeg huffyuv; do
  pix=$([ "$codec" = mjpeg ] && echo yuvj420p || echo bgra)
  timed "$tmp/ff-$codec" ffmpeg -v error -y -i "$tmp/raw.avi" -c:v "$codec" -pix_fmt "$pix" -f avi "$tmp/ff-$codec.avi"
  report "ffmpeg encoding the frames, $codec" "$tmp/ff-$codec"
done
