#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# first the normal build (under Xvfb), then the core tests again under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
export CTEST_OUTPUT_ON_FAILURE=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
# The output window's tests need an X display with OpenGL: a private Xvfb
# (widget-only tests pick the offscreen platform themselves).
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest -j "$JOBS" --timeout 600 "$@")

if [ "${VANTOR_SKIP_TSAN:-0}" != 1 ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOR_TSAN=ON -DVANTOR_CORE_ONLY=ON >/dev/null
  cmake --build build-tsan -j "$JOBS"
  (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../scripts/tsan.supp" \
    ctest -j "$JOBS" --timeout 900 "$@")
fi
