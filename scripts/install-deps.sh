#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: prints nothing and changes nothing when every package is present.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # user interface
  qt6-base-dev libqt6opengl6-dev libgl-dev
  # recording and clip decoding
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # MIDI
  librtmidi-dev libjack-jackd2-dev
  # metaplugins, update installer
  zlib1g-dev libminizip-dev
  # routing graph
  graphviz
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth jackd2 ffmpeg
  # a window manager and X tools, for tests of closing and focus as a user sees them
  openbox xdotool wmctrl
  # frei0r plugins, loaded as FreeFrame plugins
  frei0r-plugins frei0r-plugins-dev
  # frei0r benchmark against GStreamer's frei0r elements (gstreamer1.0-plugins-bad has them)
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
