#!/usr/bin/env bash
# Sets the machine up, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (and
# once optimised, to show it free of warnings) and runs every test (the ffmpeg-made fixture movies
# are made first, into the build folder).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MOV2DPX_BUILD:-$root/build}
jobs=${MOV2DPX_JOBS:-$(nproc)}
bash "$root/scripts/setup-debian.sh"
# An optimised build warns where an unoptimised one does not (GCC's -Wrestrict, -Wstringop-*), so it
# is built too, with warnings as errors: the log then shows both builds free of warnings. The Debian
# package test packages it.
release=${MOV2DPX_RELEASE_BUILD:-$root/build-release-check}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOV2DPX_SANITIZE=ON -DMOV2DPX_BENCH=ON -DMOV2DPX_WERROR=ON \
  -DMOV2DPX_PACKAGE_BUILD="$release"
cmake --build "$build" -j "$jobs"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOV2DPX_BENCH=ON -DMOV2DPX_WERROR=ON
cmake --build "$release" -j "$jobs"
echo "test.sh: the Release build has no warnings (warnings are errors in it)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j "$jobs" </dev/null
