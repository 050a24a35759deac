#!/usr/bin/env bash
# Sets the machine up, builds mov2dpx (optimised) and runs it with the given arguments:
#   scripts/run.sh                 converts the sample movie (mov2dpx sample: into a new folder)
#   scripts/run.sh MOVIE|FOLDER... converts those movies; every mov2dpx option works (see --help)
# The build compiles as many files at once as Ninja's default (the processors, and two more); on a
# machine with little memory CMAKE_BUILD_PARALLEL_LEVEL=N (e.g. 2) compiles N at a time. MOV2DPX
# names a command already built: no set-up and no build then.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -eq 0 ]; then set -- sample; fi
if [ -n "${MOV2DPX:-}" ]; then exec "$MOV2DPX" "$@"; fi
build=${MOV2DPX_BUILD:-$root/build-release}
bash "$root/scripts/setup-debian.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOV2DPX_TESTS=OFF >/dev/null
cmake --build "$build" --target mov2dpx >&2
exec "$build/cli/mov2dpx" "$@"
