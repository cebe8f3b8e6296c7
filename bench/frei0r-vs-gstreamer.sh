#!/usr/bin/env bash
# The engine against GStreamer on the same chains of frei0r plugins, in one go on one machine:
# vantor-render (each stage a thread of its own) and gst-launch-1.0 (GStreamer's frei0r elements
# with a one-buffer queue between elements, so that each runs in a thread of its own too), both
# as fast as they go from a black source, at 640x480 and 1920x1080. Frames per second are the
# frames over the whole process's wall time, start-up included for both; CPU is user plus system
# time of the process. Also the single-thread floor (bench_Frei0rChainBench: the same libraries
# called one after another in one thread, then each alone in a thread of its own, all at once:
# the best a pipeline of them can do with this machine's memory bandwidth) and the blur stage
# load balanced over 4 threads.
#
#   bench/frei0r-vs-gstreamer.sh [BUILD_DIR]        (default: build)
#
# FRAMES_SD and FRAMES_HD set the frames per run at each size.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
render=$build/bin/vantor-render
chain_bench=$build/bin/bench_Frei0rChainBench
frames_sd=${FRAMES_SD:-1000}
frames_hd=${FRAMES_HD:-300}
for tool in "$render" "$chain_bench"; do
  [ -x "$tool" ] || { echo "frei0r-vs-gstreamer: $tool is not built" >&2; exit 1; }
done
command -v gst-launch-1.0 >/dev/null || { echo "frei0r-vs-gstreamer: no gst-launch-1.0; run scripts/install-deps.sh" >&2; exit 1; }
gst-inspect-1.0 frei0r-filter-invert0r >/dev/null 2>&1 ||
  { echo "frei0r-vs-gstreamer: no GStreamer frei0r elements (gstreamer1.0-plugins-bad)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

CHEAP8=(invert0r brightness contrast0r invert0r brightness contrast0r invert0r brightness)
BLUR=(invert0r brightness contrast0r IIRblur)
# GStreamer names each element after the plugin's own name.
declare -A GST=([invert0r]=frei0r-filter-invert0r [brightness]=frei0r-filter-brightness
                [contrast0r]=frei0r-filter-contrast0r [IIRblur]=frei0r-filter-iir-blur)

# project FILE THREADS LIBRARY...: the libraries in a chain at their default parameters, the
# last one load balanced over THREADS threads.
project() {
  local file=$1 threads=$2
  shift 2
  {
    printf 'FFProject\t7\nFFVideoPath\t""\nFFPlugins\t%d\nFFCurSel\t0\nFFSpeed\t1\n' $#
    for lib in "$@"; do printf 'FFPlug\t0\t0\t"%s.so"\n' "$lib"; done
    printf 'MidiAssigns\t0\nRoutes\t0\nMetaplug\t0\nMetaparms\t0\nMPGroups\t0\n'
    if [ "$threads" -gt 1 ]; then printf 'LoadBal\t1\n%d\t%d\n' $(($# - 1)) "$threads"; else printf 'LoadBal\t0\n'; fi
  } >"$file"
}

# shellcheck source=timed.sh
source "$(dirname "$0")/timed.sh"

# vantor SIZE FRAMES THREADS LIBRARY...: prints "fps cpu own-fps", the last as the renderer
# counts it, from the first frame shown, without start-up.
vantor() {
  local size=$1 frames=$2 threads=$3
  shift 3
  project "$tmp/p.vtp" "$threads" "$@"
  timed "$tmp/v" "$render" "$tmp/p.vtp" -n "$frames" --size "$size" --stats
  local own
  own=$(awk '/frames per second/ { print $(NF - 3) }' "$tmp/v.stdout")
  awk -v n="$frames" -v own="$own" '{ printf "%.1f %.2f %s\n", n / $1, $2 + $3, own }' "$tmp/v"
}

# gstreamer SIZE FRAMES LIBRARY...: prints "fps cpu".
gstreamer() {
  local size=$1 frames=$2
  shift 2
  local pipeline=(videotestsrc num-buffers="$frames" pattern=black
                  ! "video/x-raw,format=RGBA,width=${size%x*},height=${size#*x},framerate=25/1")
  for lib in "$@"; do pipeline+=(! queue max-size-buffers=1 ! "${GST[$lib]}"); done
  pipeline+=(! queue max-size-buffers=1 ! fakesink sync=false)
  timed "$tmp/g" gst-launch-1.0 -q "${pipeline[@]}"
  awk -v n="$frames" '{ printf "%.1f %.2f\n", n / $1, $2 + $3 }' "$tmp/g"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "frei0r chains on $(nproc) CPUs: vantor-render against gst-launch-1.0"
printf '%-10s %-16s %12s %8s %12s %8s %7s %18s\n' size chain "vantor fps" "CPU s" "gst fps" "CPU s" ratio "vantor's own fps"
declare -A RESULT
for size in 640x480 1920x1080; do
  frames=$frames_sd
  [ "$size" = 1920x1080 ] && frames=$frames_hd
  for chain in cheap8 blur blur-4-threads; do
    case $chain in
      cheap8) libs=("${CHEAP8[@]}") threads=1 ;;
      blur) libs=("${BLUR[@]}") threads=1 ;;
      blur-4-threads) libs=("${BLUR[@]}") threads=4 ;;
    esac
    read -r vfps vcpu vown < <(vantor "$size" "$frames" "$threads" "${libs[@]}")
    if [ "$chain" = blur-4-threads ]; then
      read -r gfps gcpu <<<"${RESULT[$size.blur.gst]}"  # GStreamer has no load balancing
    else
      read -r gfps gcpu < <(gstreamer "$size" "$frames" "${libs[@]}")
      RESULT[$size.$chain.gst]="$gfps $gcpu"
    fi
    RESULT[$size.$chain]=$vfps
    RESULT[$size.$chain.own]=$vown
    printf '%-10s %-16s %12s %8s %12s %8s %7s %18s\n' "$size" "$chain" "$vfps" "$vcpu" "$gfps" "$gcpu" \
      "$(ratio "$vfps" "$gfps")x" "$vown"
  done
done

echo
echo "single-thread floor (bench_Frei0rChainBench, no engine):"
declare -A SLOWEST SIDE
for size in 640x480 1920x1080; do
  frames=$frames_sd
  [ "$size" = 1920x1080 ] && frames=$frames_hd
  for chain in cheap8 blur; do
    if [ "$chain" = cheap8 ]; then libs=("${CHEAP8[@]}"); else libs=("${BLUR[@]}"); fi
    "$chain_bench" --size "$size" --frames "$frames" "${libs[@]/%/.so}" >"$tmp/c"
    echo "$chain: $(head -1 "$tmp/c")"
    sed 1d "$tmp/c"
    SLOWEST[$size.$chain]=$(awk '/^slowest stage alone/ { print $(NF - 3) }' "$tmp/c")
    SIDE[$size.$chain]=$(awk '/^slowest stage side by side/ { print $(NF - 3) }' "$tmp/c")
  done
done

echo
echo "targets at 1920x1080:"
hd=1920x1080
echo "  cheap8, engine over GStreamer:          $(ratio "${RESULT[$hd.cheap8]}" "${RESULT[$hd.cheap8.gst]% *}")x (target 1.5x)"
# The stage rates are counted without start-up, so the engine's own rate goes against them.
echo "  cheap8, engine over its slowest stage:  $(ratio "${RESULT[$hd.cheap8.own]}" "${SLOWEST[$hd.cheap8]}")x (target 0.8x)"
echo "  cheap8, engine over its slowest stage with all stages side by side: $(ratio "${RESULT[$hd.cheap8.own]}" "${SIDE[$hd.cheap8]}")x"
echo "  blur on 4 threads over GStreamer's blur chain: $(ratio "${RESULT[$hd.blur-4-threads]}" "${RESULT[$hd.blur.gst]% *}")x (target 3x)"
