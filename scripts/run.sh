#!/usr/bin/env bash
# Sets the machine up, builds mov2dpx (optimised) and runs it with the given arguments:
#   scripts/run.sh                 converts a built-in sample movie (into a new folder)
#   scripts/run.sh MOVIE|FOLDER... converts those movies; every mov2dpx option works (see --help)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MOV2DPX_BUILD:-$root/build-release}
bash "$root/scripts/setup-debian.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOV2DPX_TESTS=OFF >/dev/null
cmake --build "$build" --target mov2dpx >&2
exec "$build/cli/mov2dpx" "$@"
