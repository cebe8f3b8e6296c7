#!/usr/bin/env bash
# Recording at 1280x720, in one go on one machine: the chain alone, the chain recorded with MJPEG
# and with HuffYUV (vantor-render --record, the recorder in the chain, so the engine runs at the
# pace of the slower of the two), and ffmpeg encoding the same frames (the chain's frames recorded
# once uncompressed, then read back and encoded by ffmpeg alone, in the pixel formats the recorder
# gives each encoder and with FFmpeg's threads as the recorder has them). Frames per second are
# frames over the whole process's wall time; CPU is user plus system time of the process. Each
# case runs RUNS times, the cases interleaved; the medians are shown.
#
#   bench/record-vs-ffmpeg.sh [BUILD_DIR]        (default: build)
#
# SOURCE picks the chain:
#   demo   the demo project (default); it renders below 30 fps at 720p by itself.
#   cheap  a clip of FFmpeg's test pattern played by the bundled clip player, with nothing
#          after it: a source that costs little but has the detail of real pictures, so that
#          the encoders work as hard as on real footage and the recorder's own cost shows.
# DEPTH sets the engine's and the recording's bits per pixel (24 or 32, default 32).
# FRAMES sets the frames per run (default 300), RUNS the runs per case (default 3).
# Pin it away from other work: taskset -c 0-10 bench/record-vs-ffmpeg.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
render=$build/bin/vantor-render
source=${SOURCE:-demo}
depth=${DEPTH:-32}
frames=${FRAMES:-300}
runs=${RUNS:-3}
[ -x "$render" ] || { echo "record-vs-ffmpeg: $render is not built" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "record-vs-ffmpeg: no ffmpeg; run scripts/install-deps.sh" >&2; exit 1; }
case $depth in 24 | 32) ;; *) echo "record-vs-ffmpeg: DEPTH is 24 or 32" >&2; exit 2 ;; esac

# The files go to memory where there is a tmpfs for it, so that the disk's write-back does not
# pace the runs (a HuffYUV file at 720p grows by 2 MB a frame); each run's output is removed.
tmp=$(mktemp -d -p "$([ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$tmp"' EXIT

# shellcheck source=timed.sh
source "$(dirname "$0")/timed.sh"

chain=()
case $source in
demo) chain=("$here/../examples/demo.vtp") ;;
cheap)
  # 100 distinct pictures, uncompressed so that reading them costs next to nothing; the
  # player loops them.
  ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 100 -c:v rawvideo \
    -pix_fmt bgr24 -f avi "$tmp/pattern.avi"
  printf 'FFProject\t7\nFFVideoPath\t""\nFFPlugins\t0\nFFCurSel\t-1\nFFSpeed\t1\nMidiAssigns\t0\n%s\n' \
    $'Routes\t0\nMetaplug\t0\nMetaparms\t0\nMPGroups\t0\nLoadBal\t0' >"$tmp/empty.vtp"
  chain=(--clip "$tmp/pattern.avi" "$tmp/empty.vtp")
  ;;
*) echo "record-vs-ffmpeg: SOURCE is demo or cheap" >&2; exit 2 ;;
esac

size=(--size 1280x720 --depth "$depth" -n "$frames")
# The pixel formats the writer gives each encoder at this depth.
pixfmt() {
  case $1/$depth in
  mjpeg/*) echo yuvj420p ;;
  huffyuv/24) echo rgb24 ;;
  huffyuv/32) echo bgra ;;
  esac
}

# The same frames, for ffmpeg to encode on its own.
"$render" "${size[@]}" --record "$tmp/raw.avi" --codec rawvideo "${chain[@]}" >/dev/null 2>&1

cases=("chain alone" "chain recorded, mjpeg" "chain recorded, huffyuv"
  "ffmpeg encoding the frames, mjpeg" "ffmpeg encoding the frames, huffyuv")
run_case() {
  local out=$tmp/time-$2-$3
  case $1 in
  "chain alone") timed "$out" "$render" "${size[@]}" "${chain[@]}" ;;
  "chain recorded, "*)
    local codec=${1##*, }
    timed "$out" "$render" "${size[@]}" --record "$tmp/$codec.avi" --codec "$codec" "${chain[@]}"
    rm "$tmp/$codec.avi"
    ;;
  "ffmpeg encoding the frames, "*)
    local codec=${1##*, }
    timed "$out" ffmpeg -v error -y -i "$tmp/raw.avi" -c:v "$codec" -pix_fmt "$(pixfmt "$codec")" \
      -f avi "$tmp/ff-$codec.avi"
    rm "$tmp/ff-$codec.avi"
    ;;
  esac
}
for ((r = 1; r <= runs; r++)); do
  for i in "${!cases[@]}"; do run_case "${cases[$i]}" "$i" "$r"; done
done

# report NAME INDEX: the medians of frames per second and CPU seconds over the runs.
report() {
  local runs_of
  runs_of=$(for ((r = 1; r <= runs; r++)); do cat "$tmp/time-$2-$r"; done)
  runs_median() { awk -v f="$frames" "{ print $1 }" <<<"$runs_of" | median; }
  printf "%-36s %8.1f fps  %7.2f s CPU (%.0f%% of one core)\n" "$1" "$(runs_median 'f / $1')" "$(runs_median '$2 + $3')" \
    "$(runs_median '($2 + $3) / $1 * 100')"
}

echo "1280x720 at $depth bits, $source chain, $frames frames, median of $runs runs, $(nproc) processors"
echo "load: $(uptime | sed 's/.*load average/load average/')"
for i in "${!cases[@]}"; do report "${cases[$i]}" "$i"; done
