#!/usr/bin/env bash
# Installs what is missing, builds the desktop program with the bundled
# plugins, and opens it on the demo project. Arguments are passed on to
# vantor (for example -fullscreen); BUILD_DIR chooses the build folder
# (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target vantor
exec "$BUILD/bin/vantor" examples/demo.vtp "$@"
