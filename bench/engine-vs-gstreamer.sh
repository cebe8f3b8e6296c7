#!/usr/bin/env bash
# The engine's own costs against GStreamer's, whole process against whole process on the same
# chains: pass-through stages (1 and 16, at 64x64 and 1920x1080) and the 8 cheap frei0r effects
# at 1920x1080. vantor-render runs each stage in a thread of its own; gst-launch-1.0 gets a
# one-buffer queue before every element, so that each runs in a thread of its own too. Both run
# as fast as they go from a black source. The two programs run in turn, RUNS times each, and
# every figure is the median over the runs: rate is frames over the process's wall time,
# start-up included; CPU is user plus system seconds; peak is the largest resident set. The
# ratios are engine over GStreamer, the median of the ratios pair by pair, so that a machine
# whose speed drifts still compares like with like. Then start-up: the 16-stage 1920x1080
# pass-through chain started for its first frame only, STARTS times in a row in one timed
# shell, so that the rate is starts per second. Last, MJPEG recording of a cheap source (the
# bundled Sourcelet) against FFmpeg's command line encoding the same frames, read from an
# uncompressed recording of them.
#
#   bench/engine-vs-gstreamer.sh [BUILD_DIR]        (default: build)
#
# RUNS sets the pairs per chain (default 5); FRAMES_SMALL, FRAMES_HD and FRAMES_FX the frames
# per run of the 64x64 chains, the 1920x1080 pass-through chains and the effect chain; STARTS
# the starts per run of the start-up row (default 10).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
render=$build/bin/vantor-render
pass=$build/bench-plugins/PassThru.so
source=$build/plugins/Sourcelet.so
runs=${RUNS:-5}
frames_small=${FRAMES_SMALL:-20000}
frames_hd=${FRAMES_HD:-2000}
frames_fx=${FRAMES_FX:-300}
frames_rec=${FRAMES_REC:-300}
starts=${STARTS:-10}
for f in "$render" "$pass" "$source"; do
  [ -e "$f" ] || { echo "engine-vs-gstreamer: $f is not built" >&2; exit 1; }
done
command -v gst-launch-1.0 >/dev/null || { echo "engine-vs-gstreamer: no gst-launch-1.0; run scripts/install-deps.sh" >&2; exit 1; }
gst-inspect-1.0 frei0r-filter-invert0r >/dev/null 2>&1 ||
  { echo "engine-vs-gstreamer: no GStreamer frei0r elements (gstreamer1.0-plugins-bad)" >&2; exit 1; }
frei0r_dir=
for d in /usr/lib/frei0r-1 /usr/lib/x86_64-linux-gnu/frei0r-1 /usr/local/lib/frei0r-1; do
  [ -e "$d/invert0r.so" ] && { frei0r_dir=$d; break; }
done
[ -n "$frei0r_dir" ] || { echo "engine-vs-gstreamer: no frei0r plugins (frei0r-plugins)" >&2; exit 1; }

# shellcheck source=timed.sh
source "$here/timed.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

CHEAP8=(invert0r brightness contrast0r invert0r brightness contrast0r invert0r brightness)
declare -A GST=([pass]=identity [invert0r]=frei0r-filter-invert0r [brightness]=frei0r-filter-brightness
                [contrast0r]=frei0r-filter-contrast0r)
declare -A LIB=([pass]=$pass [source]=$source)
for lib in "${CHEAP8[@]}"; do LIB[$lib]=$frei0r_dir/$lib.so; done

# project FILE STAGE...: the stages in a chain at their default parameters.
project() {
  local file=$1
  shift
  {
    printf 'FFProject\t7\nFFVideoPath\t""\nFFPlugins\t%d\nFFCurSel\t0\nFFSpeed\t1\n' $#
    for stage in "$@"; do printf 'FFPlug\t0\t0\t"%s"\n' "${LIB[$stage]}"; done
    printf 'MidiAssigns\t0\nRoutes\t0\nMetaplug\t0\nMetaparms\t0\nMPGroups\t0\nLoadBal\t0\n'
  } >"$file"
}

# rate FRAMES COMMAND...: runs it and prints "fps cpu-seconds peak-MiB".
rate() {
  local frames=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$tmp/t" "$@" >"$tmp/out" 2>&1 ||
    { echo "engine-vs-gstreamer: failed: $*" >&2; cat "$tmp/out" >&2; exit 1; }
  awk -v n="$frames" '{ printf "%.1f %.3f %.1f\n", n / $1, $2 + $3, $4 / 1024 }' "$tmp/t"
}

gst_pipeline() {
  local size=$1 frames=$2
  shift 2
  GST_ARGS=(videotestsrc num-buffers="$frames" pattern=black
            ! "video/x-raw,format=RGBA,width=${size%x*},height=${size#*x},framerate=25/1")
  for stage in "$@"; do GST_ARGS+=(! queue max-size-buffers=1 ! "${GST[$stage]}"); done
  GST_ARGS+=(! queue max-size-buffers=1 ! fakesink sync=false)
}

column_median() { awk -v c="$1" '{ print $c }' "$2" | median; }

# pairs NAME SIZE FRAMES: RUNS interleaved pairs of the command in VANTOR_ARGS and the other
# program's in OTHER_ARGS, then one line of medians and ratios.
pairs() {
  local name=$1 size=$2 frames=$3
  : >"$tmp/v.runs"
  : >"$tmp/g.runs"
  : >"$tmp/r.runs"
  local i v g
  for ((i = 0; i < runs; i++)); do
    v=$(rate "$frames" "${VANTOR_ARGS[@]}")
    g=$(rate "$frames" "${OTHER_ARGS[@]}")
    echo "$v" >>"$tmp/v.runs"
    echo "$g" >>"$tmp/g.runs"
    paste -d' ' <(echo "$v") <(echo "$g") | awk '{ printf "%.4f %.4f %.4f\n", $1 / $4, $2 / $5, $3 / $6 }' >>"$tmp/r.runs"
  done
  local c cols=()
  for c in 1 2 3; do cols+=("$(column_median "$c" "$tmp/v.runs")" "$(column_median "$c" "$tmp/g.runs")"); done
  for c in 1 2 3; do cols+=("$(column_median "$c" "$tmp/r.runs")"); done
  printf '%-22s %-9s %9.0f %9.0f %7.2f %7.2f %7.0f %7.0f %7.2fx %7.2fx %7.2fx\n' "$name" "$size" "${cols[@]}"
}

# chain NAME SIZE FRAMES STAGE...: the chain in both programs.
chain() {
  local name=$1 size=$2 frames=$3
  shift 3
  project "$tmp/p.vtp" "$@"
  gst_pipeline "$size" "$frames" "$@"
  VANTOR_ARGS=("$render" "$tmp/p.vtp" -n "$frames" --size "$size")
  OTHER_ARGS=(gst-launch-1.0 -q "${GST_ARGS[@]}")
  pairs "$name" "$size" "$frames"
}

repeat() { local n=$1 s=$2; for ((k = 0; k < n; k++)); do printf '%s ' "$s"; done; }

echo "engine against GStreamer on $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), $runs interleaved pairs, medians"
printf '%-22s %-9s %9s %9s %7s %7s %7s %7s %8s %8s %8s\n' chain size "fps" "gst fps" "CPU s" "gst CPU" "MiB" "gst MiB" rate CPU peak
for size in 64x64 1920x1080; do
  frames=$frames_small
  [ "$size" = 1920x1080 ] && frames=$frames_hd
  for n in 1 16; do
    # shellcheck disable=SC2046
    chain "pass-through x$n" "$size" "$frames" $(repeat "$n" pass)
  done
done
chain "8 cheap frei0r" 1920x1080 "$frames_fx" "${CHEAP8[@]}"
# shellcheck disable=SC2046
project "$tmp/p.vtp" $(repeat 16 pass)
# shellcheck disable=SC2046
gst_pipeline 1920x1080 1 $(repeat 16 pass)
# shellcheck disable=SC2016
loop=(bash -c 'for ((i = 0; i < $0; i++)); do "$@" || exit; done' "$starts")
VANTOR_ARGS=("${loop[@]}" "$render" "$tmp/p.vtp" -n 1 --size 1920x1080)
OTHER_ARGS=("${loop[@]}" gst-launch-1.0 -q "${GST_ARGS[@]}")
pairs "start-up x16, starts/s" 1920x1080 "$starts"
project "$tmp/s.vtp" source
"$render" "$tmp/s.vtp" -n "$frames_rec" --size 1920x1080 --record "$tmp/raw.avi" --codec rawvideo >/dev/null
VANTOR_ARGS=("$render" "$tmp/s.vtp" -n "$frames_rec" --size 1920x1080 --record "$tmp/v.avi" --codec mjpeg)
OTHER_ARGS=(ffmpeg -loglevel error -y -i "$tmp/raw.avi" -c:v mjpeg -pix_fmt yuvj420p "$tmp/f.avi")
printf '%-22s %-9s %9s %9s %7s %7s %7s %7s %8s %8s %8s\n' "" "" "fps" "ffmpeg" "CPU s" "ffmpeg" "MiB" "ffmpeg" rate CPU peak
pairs "MJPEG recording" 1920x1080 "$frames_rec"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
