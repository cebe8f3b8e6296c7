#!/usr/bin/env bash
# Installs what is missing, builds the headless renderer with the bundled
# plugins, and renders the demo project: frame 199 goes to build/demo.bmp and
# the statistics to standard output. Arguments are passed on to vantor-render.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target vantor-render
./build/bin/vantor-render examples/demo.vtp -n 200 --export-frame 199=build/demo.bmp --stats "$@"
echo "Frame 199 written to build/demo.bmp"
