#!/usr/bin/env bash
# Sets the machine up, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (the ffmpeg-made fixture movies are made first, into the build folder).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MOV2DPX_BUILD:-$root/build}
jobs=${MOV2DPX_JOBS:-$(nproc)}
bash "$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOV2DPX_SANITIZE=ON -DMOV2DPX_BENCH=ON -DMOV2DPX_WERROR=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j "$jobs" </dev/null
