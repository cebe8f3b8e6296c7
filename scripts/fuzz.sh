#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: project_text project_archive metaplug_import (default: all). New corpus entries go
# to build-fuzz/corpus/<target>, findings to build-fuzz/crashes/<target>.
# FUZZ_BUILD_DIR and FUZZ_ARGS (extra libFuzzer flags) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."

TIME=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(project_text project_archive metaplug_import)
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}

CC=clang CXX=clang++ cmake -S fuzz -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}"

status=0
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/corpus/$t" "$BUILD/crashes/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  echo "fuzz: $t for ${TIME}s" >&2
  # Inputs are small, so any single allocation above 64 MB is a finding.
  # shellcheck disable=SC2086
  if ! "$BUILD/fuzz_$t" -max_total_time="$TIME" -malloc_limit_mb=64 -max_len=65536 \
      -artifact_prefix="$BUILD/crashes/$t/" -print_final_stats=1 "${dict[@]}" ${FUZZ_ARGS:-} \
      "$BUILD/corpus/$t" "fuzz/corpus/$t"; then
    echo "fuzz: $t found a problem; see $BUILD/crashes/$t" >&2
    status=1
  fi
done
exit $status
