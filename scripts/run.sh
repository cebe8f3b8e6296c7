#!/usr/bin/env bash
# Installs what is missing, builds the headless renderer with the bundled
# plugins, and renders the demo project: frame 199 goes to <build>/demo.bmp and
# the statistics to standard output. Arguments are passed on to vantor-render;
# BUILD_DIR chooses the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target vantor-render
"$BUILD/bin/vantor-render" examples/demo.vtp -n 200 --export-frame "199=$BUILD/demo.bmp" --stats "$@"
echo "Frame 199 written to $BUILD/demo.bmp"
